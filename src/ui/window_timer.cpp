/*
 * Runs window timers on Qt's event loop: QtTimers hands out one shared source, and each
 * CreateTimer call returns a separate, stopped timer owned by the caller.
 */
#include "ui/window_timer.h"

#include <QTimer>

namespace xdsl {
namespace {

class CQtWindowTimer final : public IWindowTimer {
  public:
    explicit CQtWindowTimer(std::function<void()> tick) {
        // The connection lasts as long as m_timer, so whatever the tick captures must stay valid
        // until then.
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
    }
    void Start(std::chrono::milliseconds period) override { m_timer.start(period); }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

class CQtTimerSource final : public ITimerSource {
  public:
    std::unique_ptr<IWindowTimer> CreateTimer(std::function<void()> tick) override {
        return std::make_unique<CQtWindowTimer>(std::move(tick));
    }
};

}  // namespace

ITimerSource& QtTimers() {
    static CQtTimerSource source;
    return source;
}

}  // namespace xdsl
