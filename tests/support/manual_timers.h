// Window timers that only fire when the test says so: Advance(step) moves the source's time on
// and runs every tick that falls due, in time order, so a 3-second poll or a 180-second time-out
// fires at once. A tick may start, stop or destroy any timer, its own included. UI thread only;
// the source outlives its timers.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "ui/window_timer.h"

namespace xdsl::test {

class CManualTimers final : public ITimerSource {
  public:
    std::unique_ptr<IWindowTimer> CreateTimer(std::function<void()> tick) override {
        int id = m_nextId++;
        m_timers[id] = Entry{std::make_shared<std::function<void()>>(std::move(tick))};
        return std::make_unique<Timer>(*this, id);
    }

    void Advance(std::chrono::milliseconds step) {
        const std::chrono::milliseconds end = m_now + step;
        for (;;) {
            // The earliest due timer; ties go to the older timer.
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.active && it->second.due <= end &&
                    (due == m_timers.end() || it->second.due < due->second.due)) {
                    due = it;
                }
            }
            if (due == m_timers.end()) {
                break;
            }
            m_now = due->second.due;
            due->second.due += due->second.period;
            std::shared_ptr<std::function<void()>> tick = due->second.tick;  // the timer may go in the tick
            (*tick)();
        }
        m_now = end;
    }

    // How many timers exist, and how many of them run.
    int Count() const { return static_cast<int>(m_timers.size()); }
    int ActiveCount() const {
        int active = 0;
        for (const auto& [id, entry] : m_timers) {
            active += entry.active ? 1 : 0;
        }
        return active;
    }

  private:
    struct Entry {
        std::shared_ptr<std::function<void()>> tick;
        bool active = false;
        std::chrono::milliseconds period{0};
        std::chrono::milliseconds due{0};
    };

    class Timer final : public IWindowTimer {
      public:
        Timer(CManualTimers& source, int id) : m_source(source), m_id(id) {}
        ~Timer() override { m_source.m_timers.erase(m_id); }
        void Start(std::chrono::milliseconds period) override {
            Entry& entry = m_source.m_timers[m_id];
            entry.active = true;
            entry.period = std::max(period, std::chrono::milliseconds(1));
            entry.due = m_source.m_now + entry.period;
        }
        void Stop() override { m_source.m_timers[m_id].active = false; }
        bool IsActive() const override { return m_source.m_timers[m_id].active; }

      private:
        CManualTimers& m_source;
        int m_id;
    };

    std::map<int, Entry> m_timers;
    std::chrono::milliseconds m_now{0};
    int m_nextId = 1;
};

}  // namespace xdsl::test
