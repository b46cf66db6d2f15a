// The data-window form: what creating and destroying a view does to the link, where the link's
// events go, and the form view's size and first update.
#include "ui/data_window.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "link/link_manager.h"
#include "platform/window_registry.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"

namespace xdsl {
namespace {

// Records what reaches it, one line per event.
class CProbeForm : public CDataWindowForm {
  public:
    using CDataWindowForm::CDataWindowForm;
    std::vector<std::string> received;
    const uint8_t* frameBytes = nullptr;
    int initialUpdates = 0;

  protected:
    void OnLinkFrame(const LinkFrame& frame) override {
        frameBytes = frame.bytes.data();
        received.push_back("frame " + std::to_string(frame.type) + " " + std::to_string(frame.operation) + " " +
                           std::to_string(frame.bytes.size()));
    }
    void OnStatisticsRefresh(uint64_t generation) override {
        received.push_back("statistics " + std::to_string(generation));
    }
    void OnBitsRefresh() override { received.push_back("bits"); }
    void OnLinkStateChange(const LinkStateChange& change) override {
        received.push_back("state " + std::to_string(static_cast<int>(change.state)) + " " +
                           std::to_string(change.error));
    }
    void OnInitialUpdate() override { ++initialUpdates; }
};

class DataWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Link().ClearSendQueue(); }
    void TearDown() override {
        Link().ClearSendQueue();
        Link().SetDataWindow(0);
    }
    static CLinkManager& Link() { return *CLinkManager::Instance(); }
    static void QueueSomething() {
        const uint8_t bytes[] = {'x', '\r', '\n'};
        ASSERT_TRUE(Link().QueueSend(bytes, 3));
    }

    test::CFakeFrameServices m_frame;
    test::CManualTimers m_timers;
    ViewContext m_context{m_frame, m_timers};
};

TEST_F(DataWindowTest, CreationDiscardsQueuedBlocksAndTakesTheRegistrationFromTheOneBefore) {
    QueueSomething();
    auto first = std::make_unique<CProbeForm>(m_context, 100, 50);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    EXPECT_EQ(Link().GetDataWindow(), first->Window());
    EXPECT_TRUE(CWindowRegistry::Instance().IsWindow(first->Window()));

    QueueSomething();
    CProbeForm second(m_context, 100, 50);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    EXPECT_EQ(Link().GetDataWindow(), second.Window());
    // Creating a view leaves closing the previous child to the main frame.
    EXPECT_EQ(m_frame.ClosedChildren(), 0);

    // A destroyed window is gone from the registry; the link keeps naming the newest one.
    WindowHandle firstWindow = first->Window();
    first.reset();
    EXPECT_FALSE(CWindowRegistry::Instance().IsWindow(firstWindow));
    DeliverBitsRefresh(firstWindow);  // dropped: nothing to reach
    WindowHandle secondWindow = second.Window();
    { CProbeForm third(m_context, 100, 50); }
    EXPECT_NE(Link().GetDataWindow(), secondWindow);
    EXPECT_FALSE(CWindowRegistry::Instance().IsWindow(Link().GetDataWindow()));
}

TEST_F(DataWindowTest, EachLinkEventReachesItsOverrideAndOtherMessagesNone) {
    CProbeForm form(m_context, 100, 50);
    const uint8_t frame[] = {0x7E, 0x10, 0x02, 0x01};
    DeliverLinkFrame(form.Window(), frame);
    DeliverStatisticsRefresh(form.Window(), 41);
    DeliverBitsRefresh(form.Window());
    DeliverLinkStateChange(form.Window(), {LinkState::Lost, 5});
    EXPECT_EQ(CWindowRegistry::Instance().Deliver(form.Window(), {WM_LINK_STOP, 1, 2}), 0);
    EXPECT_EQ(form.received, (std::vector<std::string>{"frame 2 1 4", "statistics 41", "bits", "state 3 5"}));
    EXPECT_EQ(form.frameBytes, frame);  // the bytes themselves, valid during the call
}

TEST_F(DataWindowTest, FormHasTheTemplateSizeAndGetsItsFirstUpdateOnceWhenFirstShown) {
    CProbeForm form(m_context, 200, 80);
    EXPECT_EQ(form.Form()->size(), form.Units().Size(200, 80));
    EXPECT_EQ(form.initialUpdates, 0);
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(form.initialUpdates, 1);
    EXPECT_TRUE(form.IsInitialUpdated());
    // A window smaller than the template scrolls instead of cutting the form off.
    form.resize(form.Units().Size(100, 40));
    EXPECT_GT(form.verticalScrollBar()->maximum(), 0);
    EXPECT_GT(form.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace xdsl
