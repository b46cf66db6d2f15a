// Connecting in the order of the Connect command, and starting the keep-alive thread.
#pragma once

#include <functional>
#include <string>

namespace xdsl {

// Starts the receive and send threads and registers them with the link manager; false when
// either could not be started (then neither is left running). The caller then waits 1000 ms.
bool StartLinkThreads();
// The second half of connecting: OpenPort with the receive thread, then the connected mark. The
// keep-alive clock is reset when the port opens. On failure (the open failed, or the device was
// lost before the mark) both threads get WM_LINK_STOP and the link stays idle.
bool OpenLinkPort(const std::string& portName);
// Starts the keep-alive thread and registers it.
bool StartKeepAliveThread();

// A test seam: runs inside OpenLinkPort between the port's opening and the connected mark, so a
// test can lose the device there. nullptr removes it.
void SetConnectWindowHook(std::function<void()> hook);

}  // namespace xdsl
