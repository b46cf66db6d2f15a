/*
 * Runs the send thread against a pseudo-terminal under a hand-driven clock and checks that queued
 * blocks leave singly, in queue order, one for each send period the test lets pass.
 */
#include "link/send_thread.h"

#include <gtest/gtest.h>
#include <thread>

#include "link/link_clock.h"
#include "link/link_manager.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

TEST(SendThread, WritesOneBlockPerStepOldestFirst) {
    test::CManualClock clock;
    SetLinkClock(&clock);
    CLinkManager& link = *CLinkManager::Instance();
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(link.OpenPort(0, pty.SlavePath()));
    EXPECT_TRUE(link.MarkConnected());
    link.ClearSendQueue();
    for (uint8_t b : {'1', '2', '3'}) {
        ASSERT_TRUE(link.QueueSend(&b, 1));
    }
    // All three blocks are queued before the thread starts, so its first step could already send
    // them together if it did not stop at one.
    link.SetSendThread(CWorkerThread::Start(SendThreadProc));
    for (uint8_t expected : {'1', '2', '3'}) {
        ASSERT_TRUE(clock.WaitForSleepers(1));
        EXPECT_EQ(pty.ReadMaster(1, 2s), Bytes{expected});
        // Nothing more leaves before the next 500 ms step.
        EXPECT_TRUE(pty.ReadMaster(1, 50ms).empty());
        clock.Advance(kSendPeriod);
        std::this_thread::sleep_for(10ms);
    }
    link.Disconnect();
    link.StopAllThreads(5s);
    SetLinkClock(nullptr);
}

}  // namespace
}  // namespace xdsl
