#include "link/receive_thread.h"

#include <gtest/gtest.h>
#include <thread>

#include "link/connect.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/reply_assembly.h"
#include "link/send_thread.h"
#include "platform/message_box.h"
#include "platform/plain_ui_loop.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

// Waits in real time without running the UI loop, so an error box posted to it stays "on screen".
template <typename Done>
bool WaitWithTheBoxOpen(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The link threads running on the slave side of a pty, on a manual link clock.
class ReceiveThread : public ::testing::Test {
  protected:
    void SetUp() override {
        SetLinkClock(&clock);
        link.ClearSendQueue();
        ASSERT_TRUE(pty.Valid());
        ASSERT_TRUE(StartLinkThreads());
        ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
    }
    void TearDown() override {
        link.StopAllThreads(5s);
        link.ClearSendQueue();
        SetLinkClock(nullptr);
    }

    test::CManualClock clock;
    CLinkManager& link = *CLinkManager::Instance();
    CPtyPair pty;
};

TEST_F(ReceiveThread, HangUpWhileItsBoxIsOpen_LinkIsIdleAndQueuedBlocksStay) {
    CPlainUiLoop ui;
    int boxes = 0;
    SetErrorBoxHandler([&](const std::string& text, const std::string&) {
        ++boxes;
        EXPECT_TRUE(text.starts_with("The connection to the tester on ")) << text;
    });
    link.MarkReady();
    ASSERT_EQ(link.IsReady(), 1);

    pty.CloseMaster();
    // The box is queued for the UI thread, which does not run: the link is idle all the same.
    EXPECT_TRUE(WaitWithTheBoxOpen([&] { return link.IsConnected() == 0 && !link.IsPortOpen(); }));
    EXPECT_EQ(link.IsReady(), 0);
    // Blocks queued now wait for the next connection; send steps take none of them.
    for (uint8_t b : {'a', 'b', 'c'}) {
        ASSERT_TRUE(link.QueueSend(&b, 1));
    }
    for (int step = 0; step < 3; ++step) {
        clock.Advance(kSendPeriod);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(link.SendQueueCount(), 3u);

    // The box is shown once when the UI gets to it.
    ui.RunFor(100ms);
    EXPECT_EQ(boxes, 1);
    SetErrorBoxHandler(nullptr);
}

// A frame cut short is settled once its bytes have stopped for 200 ms of the link clock, with the
// thread woken by nothing but the time: the keep-alive answer behind it then marks the tester ready.
TEST_F(ReceiveThread, FrameCutShort_TextBehindItIsHandledAfterTheSilence) {
    const std::string answer = "tulep: command not found\r\n>";
    const std::vector<uint8_t> answerBytes(answer.begin(), answer.end());
    // Bytes written before the monitor's start purge are lost: repeat until one answer came through,
    // then let any late copy arrive before the ready mark is taken back.
    for (int i = 0; i < 20 && link.IsReady() == 0; ++i) {
        pty.WriteMaster(answerBytes);
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(link.IsReady(), 1);
    while (link.IsReady() == 1) {
        test::SetLinkReady(0);
        std::this_thread::sleep_for(100ms);
    }

    // A record header that asks for 441 bytes, 20 of them, the frame's end, then the answer.
    std::vector<uint8_t> bytes{0x7E, 0x10, 0x02, 0x01, 0x01, 0xAF};
    bytes.insert(bytes.end(), 20, 0x20);
    bytes.insert(bytes.end(), {0xFF, 0xEB, 0x0D, 0x3E});
    bytes.insert(bytes.end(), answerBytes.begin(), answerBytes.end());
    ASSERT_TRUE(pty.WriteMaster(bytes));
    auto advanced = 0ms;
    EXPECT_TRUE(WaitWithTheBoxOpen([&] {
        clock.Advance(10ms);
        advanced += 10ms;
        return link.IsReady() == 1;
    }));
    EXPECT_GE(advanced, kFrameSilence);
}

}  // namespace
}  // namespace xdsl
