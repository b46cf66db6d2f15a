/*
 * Implements the clock on steady_clock and hands a worker's sleep to the worker itself, which can
 * cut it short.
 */
#include "platform/clock.h"

#include <thread>

#include "platform/worker_thread.h"

namespace xdsl {
namespace {

class CSystemClock final : public IClock {
  public:
    std::chrono::milliseconds Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    bool SleepFor(std::chrono::milliseconds duration, CWorkerThread* self) override {
        if (self) {
            return self->SleepFor(duration);
        }
        // Without a worker there is no stop request to heed, so the full duration passes.
        std::this_thread::sleep_for(duration);
        return true;
    }
};

}  // namespace

IClock& SystemClock() {
    static CSystemClock clock;
    return clock;
}

}  // namespace xdsl
