// Window timers behind a seam: a view asks its timer source for a timer instead of owning a QTimer,
// so that widget tests fire the 3-second polls (or a 180-second time-out) at once with a manual
// source (tests/support/manual_timers.h) while the program runs on Qt's timers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace xdsl {

// One repeating timer, owned by its window and ended with it. UI thread only.
class IWindowTimer {
  public:
    virtual ~IWindowTimer() = default;
    // Starts the timer, or restarts a running one, so that the tick runs every `period` (> 0).
    virtual void Start(std::chrono::milliseconds period) = 0;
    // Stops the timer; stopping a stopped timer does nothing.
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// Makes window timers. The source outlives every timer it made. UI thread only.
class ITimerSource {
  public:
    virtual ~ITimerSource() = default;
    // A stopped timer that calls `tick` on the UI thread at each period once started.
    virtual std::unique_ptr<IWindowTimer> CreateTimer(std::function<void()> tick) = 0;
};

// Timers on the Qt event loop; needs a QCoreApplication while a timer runs.
ITimerSource& QtTimers();

}  // namespace xdsl
