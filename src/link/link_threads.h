// The link threads and the connect sequence, for callers that start a connection.
#pragma once

#include "link/connect.h"
#include "link/dispatch.h"
#include "link/keep_alive_thread.h"
#include "link/link_clock.h"
#include "link/receive_thread.h"
#include "link/reply_assembly.h"
#include "link/send_thread.h"
