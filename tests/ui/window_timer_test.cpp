// The timer seam: Qt's timers in the program, and the manual source that the widget tests use
// instead of waiting real seconds.
#include "ui/window_timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/manual_timers.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

TEST(QtTimersTest, TicksWhileStartedAndNotAfterStop) {
    int ticks = 0;
    std::unique_ptr<IWindowTimer> timer = QtTimers().CreateTimer([&] { ++ticks; });
    EXPECT_FALSE(timer->IsActive());
    timer->Start(5ms);
    EXPECT_TRUE(timer->IsActive());
    QElapsedTimer elapsed;
    elapsed.start();
    while (ticks < 2 && elapsed.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_GE(ticks, 2);
    timer->Stop();
    EXPECT_FALSE(timer->IsActive());
    int stoppedAt = ticks;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(ManualTimersTest, AdvanceFiresEveryDueTickInTimeOrder) {
    test::CManualTimers timers;
    std::vector<std::string> fired;
    auto poll = timers.CreateTimer([&] { fired.push_back("poll"); });
    auto timeout = timers.CreateTimer([&] { fired.push_back("timeout"); });
    poll->Start(3000ms);
    timeout->Start(7000ms);
    timers.Advance(2999ms);
    EXPECT_TRUE(fired.empty());
    timers.Advance(6001ms);  // now at 9000: polls at 3000, 6000, 9000, the time-out at 7000
    EXPECT_EQ(fired, (std::vector<std::string>{"poll", "poll", "timeout", "poll"}));

    // Restarting counts the period from now; a stopped timer stays quiet.
    fired.clear();
    poll->Start(3000ms);
    timeout->Stop();
    timers.Advance(2000ms);
    EXPECT_TRUE(fired.empty());
    timers.Advance(1000ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"poll"}));
    EXPECT_EQ(timers.ActiveCount(), 1);
}

TEST(ManualTimersTest, ATickMayStopOrDestroyTimers) {
    test::CManualTimers timers;
    int pollTicks = 0;
    std::unique_ptr<IWindowTimer> poll;
    std::unique_ptr<IWindowTimer> timeout;
    poll = timers.CreateTimer([&] { ++pollTicks; });
    // The time-out ends the poll and itself, as a dialog that closes does.
    timeout = timers.CreateTimer([&] {
        poll.reset();
        timeout->Stop();
        timeout.reset();
    });
    poll->Start(1000ms);
    timeout->Start(2500ms);
    timers.Advance(10000ms);
    EXPECT_EQ(pollTicks, 2);
    EXPECT_EQ(timers.Count(), 0);
}

}  // namespace
}  // namespace xdsl
