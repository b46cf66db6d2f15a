// The data-window form: what creating and destroying a view does to the link, where WM_LINK_DATA
// goes, and the form view's size and first update.
#include "ui/data_window.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <vector>

#include "link/link_manager.h"
#include "platform/window_registry.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"

namespace xdsl {
namespace {

// Records what reaches it.
class CProbeForm : public CDataWindowForm {
  public:
    using CDataWindowForm::CDataWindowForm;
    std::vector<Message> received;
    int initialUpdates = 0;

  protected:
    intptr_t OnLinkData(uintptr_t wParam, intptr_t lParam) override {
        received.push_back({0, wParam, lParam});
        return 7;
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
    EXPECT_EQ(CWindowRegistry::Instance().Deliver(firstWindow, {WM_LINK_DATA, 0, 0}), 0);
    WindowHandle secondWindow = second.Window();
    { CProbeForm third(m_context, 100, 50); }
    EXPECT_NE(Link().GetDataWindow(), secondWindow);
    EXPECT_FALSE(CWindowRegistry::Instance().IsWindow(Link().GetDataWindow()));
}

TEST_F(DataWindowTest, OnlyLinkDataReachesTheHandlerWithItsParameters) {
    CProbeForm form(m_context, 100, 50);
    const uint8_t frame[] = {0x7E, 0x10, 0x02};
    EXPECT_EQ(CWindowRegistry::Instance().Deliver(form.Window(), {WM_LINK_DATA, reinterpret_cast<uintptr_t>(frame), 3}),
              7);
    EXPECT_EQ(CWindowRegistry::Instance().Deliver(form.Window(), {WM_LINK_DATA, 0, 0}), 7);
    EXPECT_EQ(CWindowRegistry::Instance().Deliver(form.Window(), {WM_LINK_STOP, 1, 2}), 0);
    ASSERT_EQ(form.received.size(), 2u);
    EXPECT_EQ(form.received[0].wParam, reinterpret_cast<uintptr_t>(frame));
    EXPECT_EQ(form.received[0].lParam, 3);
    EXPECT_EQ(form.received[1].wParam, 0u);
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
