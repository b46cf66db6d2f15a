// The link's typed events on their way to a window: from a worker thread, in the order they
// happened, each with what it carries; none for a window that has gone; and the state changes of
// a real connection told to the data window.
#include "link/link_events.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "link/connect.h"
#include "link/link_manager.h"
#include "platform/message_box.h"
#include "platform/plain_ui_loop.h"
#include "support/pty_pair.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using Kind = test::CWindowProbe::Kind;

TEST(LinkEventsTest, EventsFromAWorkerReachTheWindowTypedAndInTheirOrder) {
    CPlainUiLoop ui;
    test::CWindowProbe window;
    std::atomic<bool> frameHandled{false};
    window.SetOnEvent([&](const test::CWindowProbe::Received& event) { frameHandled = event.kind == Kind::Frame; });
    const std::vector<uint8_t> frame = {0x7E, 0x10, 0x02, 0x07, 0x00, 0x00, 0xFF, 0xE7, 0x0D, 0x3E};
    bool handledOnReturn = false;
    std::thread worker([&] {
        PostStatisticsRefresh(window.Handle(), 42);
        SendLinkFrame(window.Handle(), frame);
        handledOnReturn = frameHandled;  // a frame is handled before the sender goes on
        PostBitsRefresh(window.Handle());
        PostLinkStateChange(window.Handle(), {LinkState::Lost, EIO});
    });
    ASSERT_TRUE(ui.RunUntil([&] { return window.ReceivedMessages().size() == 4; }, 5000ms));
    worker.join();
    EXPECT_TRUE(handledOnReturn);

    const auto& got = window.ReceivedMessages();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, Kind::Statistics);
    EXPECT_EQ(got[0].generation, 42u);
    EXPECT_EQ(got[1].kind, Kind::Frame);
    EXPECT_EQ(got[1].type, 0x02);
    EXPECT_EQ(got[1].operation, 0x07);
    EXPECT_EQ(got[1].frame, frame);
    EXPECT_EQ(got[2].kind, Kind::Bits);
    EXPECT_EQ(got[3].kind, Kind::State);
    EXPECT_EQ(got[3].state.state, LinkState::Lost);
    EXPECT_EQ(got[3].state.error, EIO);
}

TEST(LinkEventsTest, AWindowThatHasGoneHearsNothingAndItsSenderIsReleased) {
    CPlainUiLoop ui;
    WindowHandle gone = 0;
    { gone = test::CWindowProbe().Handle(); }
    EXPECT_FALSE(PostStatisticsRefresh(gone, 1));
    EXPECT_FALSE(PostBitsRefresh(gone));
    EXPECT_FALSE(PostLinkStateChange(gone, {LinkState::Ready}));
    const uint8_t frame[] = {0x7E, 0x10, 0x01};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        SendLinkFrame(gone, frame);
        returned = true;
        ui.Wake();
    });
    // The UI finds no window and lets the sender go on.
    EXPECT_TRUE(ui.RunUntil([&] { return returned.load(); }, 5000ms));
    worker.join();
}

// The data window hears each change of a real connection over a pseudo-terminal: connected,
// ready, lost with the reason when the device hangs up, and a deliberate disconnect.
TEST(LinkEventsTest, TheDataWindowHearsEachStateChangeOfTheConnection) {
    CLinkManager& link = *CLinkManager::Instance();
    CPlainUiLoop ui;
    SetErrorBoxHandler([](const std::string&, const std::string&) {});
    test::CWindowProbe window;
    link.SetDataWindow(window.Handle());
    auto states = [&] {
        std::vector<LinkStateChange> changes;
        for (const auto& event : window.ReceivedMessages()) {
            if (event.kind == Kind::State) {
                changes.push_back(event.state);
            }
        }
        return changes;
    };

    {
        CPtyPair pty;
        ASSERT_TRUE(pty.Valid());
        ASSERT_TRUE(StartLinkThreads());
        ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
        link.MarkReady();
        pty.CloseMaster();
        ASSERT_TRUE(ui.RunUntil([&] { return states().size() == 3; }, 5000ms));
    }
    {
        CPtyPair pty;
        ASSERT_TRUE(pty.Valid());
        ASSERT_TRUE(StartLinkThreads());
        ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
        link.Disconnect();
        ASSERT_TRUE(ui.RunUntil([&] { return states().size() == 5; }, 5000ms));
    }
    const std::vector<LinkStateChange> changes = states();
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].state, LinkState::Connected);
    EXPECT_EQ(changes[1].state, LinkState::Ready);
    EXPECT_EQ(changes[2].state, LinkState::Lost);
    EXPECT_NE(changes[2].error, 0);  // the system's reason for the loss
    EXPECT_EQ(changes[3].state, LinkState::Connected);
    EXPECT_EQ(changes[4].state, LinkState::Disconnected);

    link.SetDataWindow(0);
    link.StopAllThreads(5s);
    ui.RunFor(50ms);
    SetErrorBoxHandler(nullptr);
}

}  // namespace
}  // namespace xdsl
