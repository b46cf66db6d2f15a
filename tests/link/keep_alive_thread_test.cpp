#include "link/keep_alive_thread.h"

#include <gtest/gtest.h>
#include <thread>

#include "link/dispatch.h"
#include "link/keep_alive_rule.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(KeepAliveRule, SilenceOfMoreThanSixtySecondsDropsTheConnectedLink) {
    CKeepAliveRule rule(0ms);
    for (milliseconds t = 0ms; t <= 60s; t += 4s) {
        auto action = rule.Cycle(t, true);
        ASSERT_FALSE(action.disconnect) << t.count();
        ASSERT_TRUE(action.queueLine) << t.count();
    }
    auto at64 = rule.Cycle(64s, true);
    EXPECT_TRUE(at64.disconnect);
    EXPECT_FALSE(at64.queueLine);
    EXPECT_EQ(rule.Clock(), 64s);
}

TEST(KeepAliveRule, PortOpenedWithAnOldClock_KeepsItsFullMinute) {
    CKeepAliveRule rule(0ms);
    for (milliseconds t = 0ms; t <= 60s; t += 4s) {
        ASSERT_FALSE(rule.Cycle(t, false).disconnect);
    }
    rule.Alive(62s);  // the port opens 62 s after the last sign of life
    for (milliseconds t = 64s; t <= 120s; t += 4s) {
        ASSERT_FALSE(rule.Cycle(t, true).disconnect) << t.count();
    }
    EXPECT_TRUE(rule.Cycle(124s, true).disconnect);  // more than 60 s after the opening
}

TEST(KeepAliveRule, WhileIdleTheExpiryOnlyResetsTheClock) {
    CKeepAliveRule rule(0ms);
    int expiries = 0;
    for (milliseconds t = 0ms; t <= 200s; t += 4s) {
        auto action = rule.Cycle(t, false);
        EXPECT_FALSE(action.disconnect);
        EXPECT_FALSE(action.queueLine);
        expiries += rule.Clock() == t && t != 0ms;
    }
    EXPECT_EQ(expiries, 3);  // at 64, 128 and 192 s
    rule.Alive(100s);        // older than the clock: no effect
    EXPECT_EQ(rule.Clock(), 192s);
}

// The keep-alive thread on a manual clock against a connected pseudo-terminal port.
class KeepAliveThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLinkClock(&m_clock);
        ASSERT_TRUE(m_pty.Valid());
        ASSERT_TRUE(m_link.OpenPort(0, m_pty.SlavePath()));
        EXPECT_TRUE(m_link.MarkConnected());
        m_link.ClearSendQueue();
        m_link.SetKeepAliveThread(CWorkerThread::Start(KeepAliveThreadProc));
        ASSERT_TRUE(m_clock.WaitForSleepers(1));
    }
    void TearDown() override {
        m_link.Disconnect();
        m_link.StopAllThreads(5s);
        m_link.ClearSendQueue();
        SetLinkClock(nullptr);
    }
    // Moves the clock on by one cycle and waits until the thread has run it: it queues a line
    // while connected; a drop shows as the idle link.
    void NextCycle(milliseconds step = kKeepAlivePeriod) {
        size_t before = m_link.SendQueueCount();
        m_clock.Advance(step);
        for (int i = 0; i < 2000 && m_link.SendQueueCount() == before && m_link.IsConnected(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }

    test::CManualClock m_clock;
    CPtyPair m_pty;
    CLinkManager& m_link = *CLinkManager::Instance();
};

TEST_F(KeepAliveThreadTest, QueuesALineEveryCycleAndDropsASilentTester) {
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    // 15 cycles of 4 s reach 60 s: still connected, one line queued per cycle.
    for (size_t cycle = 2; cycle <= 16; ++cycle) {
        NextCycle();
        ASSERT_EQ(m_link.SendQueueCount(), cycle);
        ASSERT_EQ(m_link.IsConnected(), 1);
    }
    // The next cycle is 64 s after the last sign of life: the link drops, nothing more is queued,
    // and the lines still waiting go with the connection: none reaches the next one.
    NextCycle();
    EXPECT_EQ(m_link.IsConnected(), 0);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    EXPECT_EQ(KeepAliveLine(), "tulep\n");
}

TEST_F(KeepAliveThreadTest, AnswerBetweenCycles_CountsFromItsArrival) {
    NextCycle();  // 4 s
    m_clock.Advance(300ms);
    DispatchTextReply("tulep: command not found\r\n>");  // the answer arrives at 4.3 s
    NextCycle(3700ms);                                   // 8 s: the thread takes the answer now
    for (int cycle = 3; cycle <= 16; ++cycle) {
        NextCycle();  // up to 64 s: 59.7 s after the answer
        ASSERT_EQ(m_link.IsConnected(), 1) << "cycle at " << cycle * 4 << " s";
    }
    NextCycle();  // 68 s: 63.7 s after the answer
    EXPECT_EQ(m_link.IsConnected(), 0);
}

}  // namespace
}  // namespace xdsl
