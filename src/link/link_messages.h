// The link's messages between its threads, the messages that carry its events to windows
// (link/link_events.h reads and writes those; no window sees them), and the view types.
#pragma once

#include "platform/message.h"

namespace xdsl {

// Monitor thread to receive thread, posted: wParam the received byte (0-255), lParam the port number.
inline constexpr uint32_t WM_LINK_RXCHAR = WM_USER + 7;
// To the handshake or data window, sent: a frame (wParam points to the bytes, valid during the
// handler only; lParam the length).
inline constexpr uint32_t WM_LINK_DATA = WM_USER + 100;
// To the data window, posted after the value map was refilled: wParam its change number.
inline constexpr uint32_t WM_LINK_STATS = WM_USER + 102;
// To the data window, posted after the bit table was refilled; both parameters 0.
inline constexpr uint32_t WM_LINK_BITS = WM_USER + 103;
// Disconnect to the receive and send threads, posted, both parameters 0.
inline constexpr uint32_t WM_LINK_STOP = WM_USER + 200;
// A sign of life for the keep-alive thread, posted: the tester answered the keep-alive line, or a
// port has just opened. lParam is the time it happened, in milliseconds of the link clock.
inline constexpr uint32_t WM_LINK_ALIVE = WM_USER + 500;
// Monitor thread to receive thread, posted once when the device has gone (hang-up or error), after
// the last byte it delivered; wParam the system's error number, lParam the port number. The
// receive thread then drops the link to idle.
inline constexpr uint32_t WM_LINK_LOST = WM_USER + 8;
// To the data window, posted after the link changed state: wParam the LinkState, lParam the error
// number of a loss. A loss comes after every frame the device delivered.
inline constexpr uint32_t WM_LINK_STATE = WM_USER + 101;

// Kind of form view the next child frame creates.
enum ViewType : int {
    ViewNone = -1,
    ViewPhysical = 1,
    ViewSettings = 2,
    ViewChannelBits = 3,
    ViewRecords = 4,
    ViewHistory = 5,
};

}  // namespace xdsl
