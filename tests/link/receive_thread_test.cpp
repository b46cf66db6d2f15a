#include "link/receive_thread.h"

#include <gtest/gtest.h>
#include <thread>

#include "link/connect.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/send_thread.h"
#include "platform/message_box.h"
#include "platform/plain_ui_loop.h"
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

TEST(ReceiveThread, HangUpWhileItsBoxIsOpen_LinkIsIdleAndQueuedBlocksStay) {
    test::CManualClock clock;
    SetLinkClock(&clock);
    CPlainUiLoop ui;
    int boxes = 0;
    SetErrorBoxHandler([&](const std::string& text, const std::string&) {
        ++boxes;
        EXPECT_TRUE(text.starts_with("The connection to the tester on ")) << text;
    });
    CLinkManager& link = *CLinkManager::Instance();
    link.ClearSendQueue();
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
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
    link.StopAllThreads(5s);
    link.ClearSendQueue();
    SetLinkClock(nullptr);
}

}  // namespace
}  // namespace xdsl
