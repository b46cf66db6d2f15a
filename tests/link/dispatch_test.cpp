#include "link/dispatch.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "link/link_manager.h"
#include "link/reply_assembly.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/link_state_seam.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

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
        m_link.SetDataWindow(m_window.Handle());
        test::SetLinkConnected(1);
        test::SetLinkReady(0);
        m_link.ClearValues();
    }
    void TearDown() override {
        m_link.SetDataWindow(0);
        m_link.StopAllThreads(5s);
        test::SetLinkConnected(0);
        test::SetLinkReady(0);
    }
    // Feeds the bytes through assembly and dispatch, then lets posted work run.
    void Receive(std::string_view bytes) {
        CReplyAssembler assembler;
        std::vector<CReplyAssembler::Reply> replies;
        for (char c : bytes) {
            assembler.Feed(static_cast<uint8_t>(c), replies);
        }
        for (const auto& reply : replies) {
            HandleAssembly(reply);
        }
        m_ui.RunFor(30ms);
    }

    CPlainUiLoop m_ui;
    CLinkManager& m_link = *CLinkManager::Instance();
    std::shared_ptr<CWorkerThread> m_keepAlive;
    test::CWindowProbe m_window;
    std::atomic<int> m_alive{0};
    // Statistics and bit-table refreshes the data window heard.
    int Refreshes() const {
        return m_window.Count(test::CWindowProbe::Kind::Statistics) + m_window.Count(test::CWindowProbe::Kind::Bits);
    }
};

TEST_F(DispatchTest, KeepAliveAnswerMarksTheTesterReady) {
    Receive("tulep\r\ntulep: command not found\r\n>");
    EXPECT_EQ(m_link.IsReady(), 1);
    EXPECT_EQ(m_alive.load(), 1);
    EXPECT_EQ(Refreshes(), 0);
    // The data window hears of the new state.
    ASSERT_EQ(m_window.Count(test::CWindowProbe::Kind::State), 1);
    EXPECT_EQ(m_window.ReceivedMessages().back().state.state, LinkState::Ready);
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
    EXPECT_EQ(Refreshes(), 0);
}

TEST_F(DispatchTest, StatisticsReplyReachesTheParserAndTheWindow) {
    Receive("adsl info --stats\r\nStatus: Idle\r\nRetrain Reason:\t0\r\nnot found\r\n>");
    EXPECT_EQ(m_link.GetValues().Get("status"), "linking");
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_EQ(m_alive.load(), 0);
}

TEST_F(DispatchTest, KeepAliveAnswerAfterDisconnect_LeavesTheIdleLinkNotReady) {
    m_link.Disconnect();
    Receive("tulep: command not found\r\n>");
    EXPECT_EQ(m_link.IsConnected(), 0);
    EXPECT_EQ(m_link.IsReady(), 0);
    EXPECT_EQ(m_alive.load(), 1);  // the keep-alive thread still hears of it
}

// Answers handled on another thread while Disconnect runs: once both are over, an idle link is
// never ready. Run under ThreadSanitizer as well.
TEST_F(DispatchTest, KeepAliveAnswersRacingDisconnect_NeverLeaveAnIdleLinkReady) {
    for (int round = 0; round < 50; ++round) {
        test::SetLinkConnected(1);
        std::atomic<bool> started{false};
        std::thread receiver([&] {
            for (int i = 0; i < 200; ++i) {
                DispatchTextReply("tulep: command not found\r\n>");
                started = true;
            }
        });
        while (!started) {
            std::this_thread::yield();
        }
        m_link.Disconnect();
        receiver.join();
        ASSERT_EQ(m_link.IsConnected(), 0);
        ASSERT_EQ(m_link.IsReady(), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace xdsl
