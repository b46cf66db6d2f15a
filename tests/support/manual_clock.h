// A clock that only moves when the test says so: Now() is the set time, and SleepFor blocks
// until the test has advanced the time past the sleeper's deadline (or the worker is stopped).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"
#include "platform/worker_thread.h"

namespace xdsl::test {

class CManualClock final : public IClock {
  public:
    explicit CManualClock(std::chrono::milliseconds start = std::chrono::milliseconds(1'000'000)) : m_now(start) {}

    std::chrono::milliseconds Now() override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

    bool SleepFor(std::chrono::milliseconds duration, CWorkerThread* self) override {
        std::unique_lock lock(m_mutex);
        auto deadline = m_now + duration;
        ++m_sleepers;
        ++m_sleepCalls;
        m_cv.notify_all();
        // Wake every few milliseconds of real time to notice a stop request of the worker.
        while (m_now < deadline && !(self && self->StopRequested())) {
            m_cv.wait_for(lock, std::chrono::milliseconds(5));
        }
        --m_sleepers;
        return !(self && self->StopRequested());
    }

    void Advance(std::chrono::milliseconds step) {
        {
            std::lock_guard lock(m_mutex);
            m_now += step;
        }
        m_cv.notify_all();
    }

    // Waits (real time, at most `timeout`) until at least `count` threads sleep on this clock.
    bool WaitForSleepers(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_sleepers >= count; });
    }

    // Sleeps begun so far, by every thread: a worker that has run its cycle and sleeps again
    // shows as one more.
    uint64_t SleepCalls() {
        std::lock_guard lock(m_mutex);
        return m_sleepCalls;
    }
    // Waits (real time, at most `timeout`) until at least `count` sleeps have begun.
    bool WaitForSleepCalls(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_sleepCalls >= count; });
    }

  private:
    std::mutex m_mutex;  // guards m_now, m_sleepers and m_sleepCalls
    std::condition_variable m_cv;
    std::chrono::milliseconds m_now;
    int m_sleepers = 0;
    uint64_t m_sleepCalls = 0;
};

}  // namespace xdsl::test
