// The receive thread of one connection.
#pragma once

#include "platform/worker_thread.h"

namespace xdsl {

// Started by StartLinkThreads (the Connect command) as the owner of the connection's serial port;
// stopped by WM_LINK_STOP, which Disconnect and DeviceLost post. It takes WM_LINK_RXCHAR from the
// monitor thread, assembles replies (CReplyAssembler, which it alone uses) and hands them on:
// frames to RouteFrame, which waits while a window handles them, text to DispatchTextReply and
// the parsers, which write the link manager's value map and bit table. While a frame is counted it
// also wakes without bytes, so that a frame cut short is settled after kFrameSilence of LinkClock. WM_LINK_LOST (the
// device has gone) ends the connection through CLinkManager::DeviceLost. It touches nothing else.
int ReceiveThreadProc(CWorkerThread& self);

}  // namespace xdsl
