// The four link messages and the view types that windows and link threads share.
#pragma once

#include "platform/message.h"

namespace xdsl {

// Monitor thread to receive thread, posted: wParam the received byte (0-255), lParam the port number.
inline constexpr uint32_t WM_LINK_RXCHAR = WM_USER + 7;
// To the handshake or data window: a frame (wParam points to the bytes, valid during the handler
// only; lParam the length), or with both parameters 0 after the value map or bit table was refilled.
inline constexpr uint32_t WM_LINK_DATA = WM_USER + 100;
// Disconnect to the receive and send threads, posted, both parameters 0.
inline constexpr uint32_t WM_LINK_STOP = WM_USER + 200;
// A sign of life for the keep-alive thread, posted: the tester answered the keep-alive line, or a
// port has just opened. lParam is the time it happened, in milliseconds of the link clock.
inline constexpr uint32_t WM_LINK_ALIVE = WM_USER + 500;
// Monitor thread to receive thread, posted once when the device has gone (hang-up or error), after
// the last byte it delivered; the receive thread then drops the link to idle.
inline constexpr uint32_t WM_LINK_LOST = WM_USER + 8;
// To the data window, posted once the connection's device has gone and the link has dropped to
// idle, after every frame the device delivered; both parameters 0.
inline constexpr uint32_t WM_LINK_GONE = WM_USER + 101;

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
