#include "link/link_threads.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "link/frame.h"
#include "link/link_manager.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Assemble(const Bytes& input) {
    CReplyAssembler assembler;
    std::vector<Bytes> replies;
    for (uint8_t b : input) {
        if (auto reply = assembler.Feed(b)) {
            replies.push_back(*reply);
        }
    }
    return replies;
}

TEST(ReplyAssembler, SplitsAtEveryCloseMark) {
    const Bytes handshake{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
    Bytes input{0x78, 0x3E};
    input.insert(input.end(), handshake.begin(), handshake.end());
    EXPECT_EQ(Assemble(input), (std::vector<Bytes>{{0x78, 0x3E}, handshake}));

    // A frame whose payload holds 0x3E is cut there; the rest starts a text assembly.
    EXPECT_EQ(Assemble({0x7E, 0x10, 0x02, 0x3E, 0x41, 0x3E}),
              (std::vector<Bytes>{{0x7E, 0x10, 0x02, 0x3E}, {0x41, 0x3E}}));
}

TEST(ReplyAssembler, FullBufferIsDiscardedWithTheByteThatFoundItFull) {
    Bytes input(kAssemblySize + 3, 'a');
    input[kAssemblySize] = 0x6F;
    input[kAssemblySize + 1] = 0x6B;
    input[kAssemblySize + 2] = 0x3E;
    EXPECT_EQ(Assemble(input), (std::vector<Bytes>{{0x6B, 0x3E}}));
}

TEST(KeepAliveRule, ConnectionMadeWithAStaleClockIsDroppedAtTheFirstCycleOver60Seconds) {
    CKeepAliveRule rule(0);
    // Connected at 58 s with the tester silent: lines go out until the clock is 61 s old.
    auto at58 = rule.Cycle(58, true);
    EXPECT_FALSE(at58.disconnect);
    EXPECT_TRUE(at58.queueLine);
    EXPECT_FALSE(rule.Cycle(60, true).disconnect);
    auto at62 = rule.Cycle(62, true);
    EXPECT_TRUE(at62.disconnect);
    EXPECT_FALSE(at62.queueLine);
    EXPECT_EQ(rule.Clock(), 62);
}

TEST(KeepAliveRule, WhileIdleTheExpiryOnlyResetsTheClock) {
    CKeepAliveRule rule(0);
    int expiries = 0;
    for (int64_t t = 0; t <= 200; t += 4) {
        auto action = rule.Cycle(t, false);
        EXPECT_FALSE(action.disconnect);
        EXPECT_FALSE(action.queueLine);
        expiries += rule.Clock() == t && t != 0;
    }
    EXPECT_EQ(expiries, 3);  // at 64, 128 and 192 s
}

// A keep-alive thread stand-in that counts WM_LINK_ALIVE, and a data window that counts posts.
class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_keepAlive = CWorkerThread::Start([this](CWorkerThread& self) {
            while (true) {
                Message msg = self.Queue().Get();
                if (msg.message == WM_LINK_STOP) {
                    return 0;
                }
                m_alive += msg.message == WM_LINK_ALIVE;
            }
        });
        m_link.SetKeepAliveThread(m_keepAlive);
        m_window = CWindowRegistry::Instance().Register([this](const Message& msg) -> intptr_t {
            m_data += msg.message == WM_LINK_DATA;
            return 0;
        });
        m_link.SetDataWindow(m_window);
        m_link.SetReady(0);
        m_link.ClearValues();
    }
    void TearDown() override {
        m_link.SetDataWindow(0);
        CWindowRegistry::Instance().Unregister(m_window);
        m_link.StopAllThreads(5s);
        m_link.SetReady(0);
    }
    // Feeds the bytes through assembly and dispatch, then lets posted work run.
    void Receive(std::string_view bytes) {
        CReplyAssembler assembler;
        for (char c : bytes) {
            if (auto reply = assembler.Feed(static_cast<uint8_t>(c))) {
                HandleAssembly(*reply);
            }
        }
        m_ui.RunFor(30ms);
    }

    CPlainUiLoop m_ui;
    CLinkManager& m_link = *CLinkManager::Instance();
    std::shared_ptr<CWorkerThread> m_keepAlive;
    WindowHandle m_window = 0;
    std::atomic<int> m_alive{0};
    int m_data = 0;
};

TEST_F(DispatchTest, KeepAliveAnswerMarksTheTesterReady) {
    Receive("tulep\r\ntulep: command not found\r\n>");
    EXPECT_EQ(m_link.IsReady(), 1);
    EXPECT_EQ(m_alive.load(), 1);
    EXPECT_EQ(m_data, 0);
}

TEST_F(DispatchTest, RepliesThatAreNoKeepAliveAnswerLeaveTheTesterNotReady) {
    const std::string_view replies[] = {
        "tulep: Not Found\r\n>",                 // capital initials match nothing
        std::string_view("xx\0not found>", 13),  // the zero byte cuts the text first
        "adsl info --stats\r\nnot found\r\n>",   // a statistics reply wins
        "adsl info --Bits\r\nnot found\r\n>",    // so does a bit-allocation reply
    };
    for (auto reply : replies) {
        Receive(reply);
        EXPECT_EQ(m_link.IsReady(), 0) << reply;
        EXPECT_EQ(m_alive.load(), 0) << reply;
    }
    // Neither reply carried a parsable body, so the window was never told.
    EXPECT_EQ(m_data, 0);
}

TEST_F(DispatchTest, StatisticsReplyReachesTheParserAndTheWindow) {
    Receive("adsl info --stats\r\nStatus: Idle\r\nRetrain Reason:\t0\r\nnot found\r\n>");
    EXPECT_EQ(m_link.GetValue("status"), "linking");
    EXPECT_EQ(m_data, 1);
    EXPECT_EQ(m_alive.load(), 0);
}

// The send and keep-alive threads on a manual clock against a pseudo-terminal.
class TimedThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLinkClock(&m_clock);
        ASSERT_TRUE(m_pty.Valid());
        ASSERT_TRUE(m_link.OpenPort(0, m_pty.SlavePath()));
        m_link.SetConnected(1);
        m_link.ClearSendQueue();
    }
    void TearDown() override {
        m_link.Disconnect();
        m_link.StopAllThreads(5s);
        m_link.ClearSendQueue();
        SetLinkClock(nullptr);
    }
    test::CManualClock m_clock;
    CPtyPair m_pty;
    CLinkManager& m_link = *CLinkManager::Instance();
};

TEST_F(TimedThreadsTest, SendThreadWritesOneBlockPerStepOldestFirst) {
    for (uint8_t b : {'1', '2', '3'}) {
        ASSERT_TRUE(m_link.QueueSend(&b, 1));
    }
    auto send = CWorkerThread::Start(SendThreadProc);
    m_link.SetSendThread(send);
    for (uint8_t expected : {'1', '2', '3'}) {
        ASSERT_TRUE(m_clock.WaitForSleepers(1));
        EXPECT_EQ(m_pty.ReadMaster(1, 2s), Bytes{expected});
        // Nothing more leaves before the next 500 ms step.
        EXPECT_TRUE(m_pty.ReadMaster(1, 50ms).empty());
        m_clock.Advance(500ms);
        std::this_thread::sleep_for(10ms);
    }
}

TEST_F(TimedThreadsTest, KeepAliveQueuesALineEveryCycleAndDropsASilentTester) {
    auto keepAlive = CWorkerThread::Start(KeepAliveThreadProc);
    m_link.SetKeepAliveThread(keepAlive);
    ASSERT_TRUE(m_clock.WaitForSleepers(1));
    EXPECT_EQ(m_link.SendQueueCount(), 1u);
    // 15 cycles of 4 s reach 60 s: still connected, one line queued per cycle.
    for (int cycle = 2; cycle <= 16; ++cycle) {
        m_clock.Advance(4000ms);
        for (int i = 0; i < 500 && m_link.SendQueueCount() < static_cast<size_t>(cycle); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(m_link.SendQueueCount(), static_cast<size_t>(cycle));
        ASSERT_EQ(m_link.IsConnected(), 1);
    }
    // The next cycle is 64 s after the last sign of life: the link drops, nothing more is queued.
    m_clock.Advance(4000ms);
    for (int i = 0; i < 500 && m_link.IsConnected(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(m_link.IsConnected(), 0);
    EXPECT_EQ(m_link.SendQueueCount(), 16u);
    EXPECT_EQ(KeepAliveLine(), "tulep\n");
}

TEST(ReceiveThread, DeviceThatHangsUpDropsTheLinkToIdle) {
    CLinkManager& link = *CLinkManager::Instance();
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
    link.SetReady(1);
    pty.CloseMaster();
    for (int i = 0; i < 500 && link.IsConnected(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(link.IsConnected(), 0);
    EXPECT_EQ(link.IsReady(), 0);
    link.StopAllThreads(5s);
}

}  // namespace
}  // namespace xdsl
