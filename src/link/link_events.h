// What the link tells a window, as typed events: a frame routed to it, a statistics refresh, a
// bit-table refresh and a change of the link's state. The platform's window messages carry them
// between threads; only this file and its source know how, so no window reads message parameters.
#pragma once

#include <cstdint>
#include <span>

#include "platform/message.h"

namespace xdsl {

// A received frame: its type (byte 2) and operation (byte 3), and all its bytes. The bytes are
// valid only during the call that hands it over; a window that keeps them copies them.
struct LinkFrame {
    uint8_t type = 0;
    uint8_t operation = 0;
    std::span<const uint8_t> bytes;
};

enum class LinkState {
    Connected,     // the port is open and marked connected; the handshake follows
    Ready,         // the tester has answered the keep-alive line
    Disconnected,  // the link was closed on purpose (the Disconnect command, the handshake's time-out)
    Lost,          // the port's device went away (hang-up or error)
};

struct LinkStateChange {
    LinkState state = LinkState::Disconnected;
    // For Lost, the system's error number that ended the connection (0 when none is known).
    int error = 0;
};

// Implemented by every window that hears from the link; each call runs on the UI thread. A frame
// is handed over while the receive thread waits for the call to return; the other events are
// queued in the order they happened. Every event has a default that ignores it.
class ILinkEvents {
  public:
    virtual void OnLinkFrame(const LinkFrame& /*frame*/) {}
    // The value map was refilled (or a reply left it as it was); `generation` is the map's change
    // number after it (CLinkManager::ValuesGeneration).
    virtual void OnStatisticsRefresh(uint64_t /*generation*/) {}
    // The bit table was refilled.
    virtual void OnBitsRefresh() {}
    virtual void OnLinkStateChange(const LinkStateChange& /*change*/) {}

  protected:
    ~ILinkEvents() = default;
};

// A window of the registry that hands the link's events to `events` for as long as it lives: it
// registers on construction and unregisters on destruction, after which events for its handle
// are dropped. UI thread only; `events` outlives it.
class CLinkWindow {
  public:
    explicit CLinkWindow(ILinkEvents& events);
    ~CLinkWindow();
    CLinkWindow(const CLinkWindow&) = delete;
    CLinkWindow& operator=(const CLinkWindow&) = delete;

    WindowHandle Handle() const { return m_handle; }

  private:
    WindowHandle m_handle = 0;
};

// The link's side, from any thread. A frame is sent: the call returns once the window has handled
// it, or once the UI thread has found the window gone (at once when the UI has shut down). The
// others are posted; false when the window or the UI has gone.
void SendLinkFrame(WindowHandle window, std::span<const uint8_t> frame);
bool PostStatisticsRefresh(WindowHandle window, uint64_t generation);
bool PostBitsRefresh(WindowHandle window);
bool PostLinkStateChange(WindowHandle window, LinkStateChange change);

// The same events handed to the window at once on the calling (UI) thread, as the registry hands
// them over: for tests that play the link's part.
void DeliverLinkFrame(WindowHandle window, std::span<const uint8_t> frame);
void DeliverStatisticsRefresh(WindowHandle window, uint64_t generation);
void DeliverBitsRefresh(WindowHandle window);
void DeliverLinkStateChange(WindowHandle window, LinkStateChange change);

}  // namespace xdsl
