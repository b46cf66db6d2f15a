// The 60-second rule of the keep-alive thread, kept apart from the thread so it is tested with
// plain numbers.
#pragma once

#include <algorithm>
#include <chrono>

namespace xdsl {

// Owned by the keep-alive thread. The clock holds the time of the last sign of life: the tester's
// answer to the keep-alive line, or the opening of the port, so that every connection starts with
// its full 60 seconds.
class CKeepAliveRule {
  public:
    static constexpr std::chrono::milliseconds kSilenceLimit{60000};

    struct Action {
        bool disconnect = false;  // the link was connected and silent for more than 60 s
        bool queueLine = false;   // still connected: queue the keep-alive line
    };

    explicit CKeepAliveRule(std::chrono::milliseconds now) : m_clock(now) {}
    // A sign of life at `when`; an older one than the clock holds changes nothing.
    void Alive(std::chrono::milliseconds when) { m_clock = std::max(m_clock, when); }
    // One cycle at `now` with the link `connected`. More than 60 s of silence resets the clock
    // (while idle that is all it does) and drops a connected link.
    Action Cycle(std::chrono::milliseconds now, bool connected);
    std::chrono::milliseconds Clock() const { return m_clock; }

  private:
    std::chrono::milliseconds m_clock;
};

}  // namespace xdsl
