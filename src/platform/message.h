// Messages, thread ids and window handles shared by the link core and the windows.
#pragma once

#include <cstdint>

namespace xdsl {

// First private message number; the link messages are numbered relative to it.
inline constexpr uint32_t WM_USER = 1024;

// A thread or window message: its number and two parameters.
struct Message {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Id of a worker thread's message queue; 0 names no thread.
using ThreadId = uint32_t;

// Opaque id of a live window in the window registry; 0 names no window.
using WindowHandle = uint64_t;

}  // namespace xdsl
