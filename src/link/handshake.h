// The connection handshake, without windows: sends the handshake request at once and repeats it
// every 2000 ms until the tester answers with status 0, gives up after 60000 ms. Shared by the handshake dialog and
// the command-line tool.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "link/frame.h"
#include "platform/clock.h"

namespace xdsl {

// Owned by the window that shows it, used on the UI thread. The owner calls Start once, Poll from
// a timer (every 100 ms or so) and OnFrame for each frame routed to its window; it reads State to know when to
// close. Timer times come from the injected clock.
class CHandshake {
  public:
    enum State {
        Waiting,   // a request at the first poll, then one every 2000 ms
        Done,      // the tester answered with status 0; five keep-alive lines queued
        TimedOut,  // 60000 ms without status 0; the link has been disconnected
    };

    static constexpr std::chrono::milliseconds kRequestPeriod{2000};
    static constexpr std::chrono::milliseconds kTimeout{60000};
    static constexpr int kKeepAliveLines = 5;
    static constexpr const char* kInitText = "Initializing Modem!";
    static constexpr const char* kFailedText = "Failed, try again!";

    explicit CHandshake(IClock& clock);

    // Builds the request and starts both timers; the caller registers its window as the handshake
    // window right after.
    void Start();
    // Fires the due timers; returns the state afterwards.
    State Poll();
    // A routed frame; true when it ended the handshake (the caller clears the registration
    // and closes).
    bool OnFrame(const uint8_t* frame, size_t length);

    // The clock time at which Poll has something to do next (a request or the time-out), so an
    // owner may sleep until then instead of polling.
    std::chrono::milliseconds NextDue() const { return std::min(m_nextRequest, m_start + kTimeout); }

    State GetState() const { return m_state; }
    const std::string& Text() const { return m_text; }
    int RequestsQueued() const { return m_requests; }

  private:
    IClock& m_clock;
    std::array<uint8_t, 100> m_request{};
    std::chrono::milliseconds m_start{0};
    std::chrono::milliseconds m_nextRequest{0};
    State m_state = Waiting;
    std::string m_text;
    int m_requests = 0;
};

}  // namespace xdsl
