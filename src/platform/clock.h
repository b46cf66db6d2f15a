// The time source of the link's timed rules (send pace, keep-alive, handshake), injectable so
// that tests run a 60-second rule in milliseconds.
#pragma once

#include <chrono>

namespace xdsl {

class CWorkerThread;

class IClock {
  public:
    virtual ~IClock() = default;
    // Monotonic time since an arbitrary start.
    virtual std::chrono::milliseconds Now() = 0;
    // Sleeps `duration` of this clock's time; returns early with false when `self` (the calling
    // worker, or nullptr) is asked to stop.
    virtual bool SleepFor(std::chrono::milliseconds duration, CWorkerThread* self) = 0;
};

// The real monotonic clock.
IClock& SystemClock();

}  // namespace xdsl
