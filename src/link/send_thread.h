// The send thread of one connection.
#pragma once

#include <chrono>

#include "platform/worker_thread.h"

namespace xdsl {

inline constexpr std::chrono::milliseconds kSendPeriod{500};

// Started by StartLinkThreads (the Connect command); stopped by WM_LINK_STOP (Disconnect,
// DeviceLost), which it finds at the head of its queue within one period, or by RequestStop at
// program exit. Every 500 ms of the link clock it calls CLinkManager::SendNext, which hands at
// most one queued block to the port; it touches nothing else.
int SendThreadProc(CWorkerThread& self);

}  // namespace xdsl
