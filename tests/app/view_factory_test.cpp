// How views plug into the shell: the factory's view per view type, and what the main frame does
// for its views (their timers, closing the child, the handshake box).
#include "app/view_factory.h"

#include <QLabel>
#include <QMdiArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/child_frame.h"
#include "app/gui_helpers.h"
#include "app/main_frame.h"
#include "app/modem_init_dlg.h"
#include "app/test_manager_app.h"
#include "browser/form_record.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/window_registry.h"
#include "support/fake_frame_services.h"
#include "support/link_state_seam.h"
#include "support/manual_timers.h"
#include "views/form_channel_bit.h"
#include "views/form_history.h"
#include "views/form_phy.h"
#include "views/form_set_machine.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

TEST(ViewFactoryTest, EachViewTypeGetsItsViewAndTheContextsTimers) {
    CFakeFrameServices frame;
    CManualTimers timers;
    ViewContext context{frame, timers};
    struct Case {
        int viewType;
        bool (*isExpected)(QWidget*);
    };
    const Case cases[] = {
        {ViewPhysical, [](QWidget* w) { return dynamic_cast<CFormPhy*>(w) != nullptr; }},
        {ViewChannelBits, [](QWidget* w) { return dynamic_cast<CFormChannelBit*>(w) != nullptr; }},
        {ViewSettings, [](QWidget* w) { return dynamic_cast<CFormSetMachine*>(w) != nullptr; }},
        {ViewRecords, [](QWidget* w) { return dynamic_cast<CFormRecord*>(w) != nullptr; }},
        {ViewHistory, [](QWidget* w) { return dynamic_cast<CFormHistory*>(w) != nullptr; }},
        {ViewNone, [](QWidget* w) { return w == nullptr; }},
        {7, [](QWidget* w) { return w == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewType);
        std::unique_ptr<QWidget> view(CreateFormView(c.viewType, context, nullptr));
        EXPECT_TRUE(c.isExpected(view.get()));
        // The live views poll on the timers of their context; the settings view takes its two
        // timers (requests, and the read's time-out) there too and starts them when first shown.
        bool live = c.viewType == ViewPhysical || c.viewType == ViewChannelBits;
        // The History view polls too, and moves its live chart's present on.
        bool twoTimers = c.viewType == ViewHistory || c.viewType == ViewSettings;
        EXPECT_EQ(timers.ActiveCount(), live ? 1 : c.viewType == ViewHistory ? 2 : 0);
        EXPECT_EQ(timers.Count(), view && c.viewType != ViewRecords ? (twoTimers ? 2 : 1) : 0);
    }
    EXPECT_EQ(timers.Count(), 0);
    CLinkManager::Instance()->SetDataWindow(0);
}

TEST(MainFrameServicesTest, ViewsGetTheFramesTimersAndTheFrameClosesItsChildAndRunsTheHandshakeBox) {
    CLinkManager* link = CLinkManager::Instance();
    CManualTimers timers;
    {
        CMainFrame frame(SystemClock(), timers);
        link->SetViewType(ViewPhysical);
        frame.OpenChildWindow();
        EXPECT_EQ(timers.ActiveCount(), 1);
        test::SetLinkReady(1);
        timers.Advance(3s);
        EXPECT_EQ(link->SendQueueCount(), 1u);

        IFrameServices& services = frame;
        services.CloseActiveChild();
        EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(timers.Count(), 0);

        QWidget* owner = nullptr;
        CModalAnswer<CModemInitDlg> handshake([&](CModemInitDlg* dialog) {
            owner = dialog->parentWidget();
            dialog->reject();
        });
        services.RunHandshakeDialog();
        EXPECT_EQ(owner, &frame);
    }
    test::SetLinkReady(0);
    link->SetViewType(ViewNone);
    link->SetDataWindow(0);
    link->ClearSendQueue();
}

TEST(MainFrameServicesTest, TheFramesStateUpdateMarksTheActiveViewsValuesOldAtOnce) {
    CLinkManager* link = CLinkManager::Instance();
    CManualTimers timers;
    {
        CMainFrame frame(SystemClock(), timers);
        link->SetViewType(ViewPhysical);
        CChildFrame* child = frame.OpenChildWindow();
        auto* view = qobject_cast<CFormPhy*>(child->widget());
        ASSERT_NE(view, nullptr);
        test::SetLinkConnected(1);
        test::SetLinkReady(1);
        DeliverStatisticsRefresh(view->Window(), CLinkManager::Instance()->ValuesGeneration());
        EXPECT_FALSE(view->ShowsOldValues());
        // No tick of the view's poll: the frame's update after the state change marks them.
        link->Disconnect();
        EXPECT_TRUE(WaitUntil([&] { return view->ShowsOldValues(); }, 5s));
        EXPECT_TRUE(view->OldValuesLine()->text().startsWith("Not connected: values from "));
    }
    link->SetViewType(ViewNone);
    link->SetDataWindow(0);
    link->ClearSendQueue();
}

}  // namespace
}  // namespace xdsl::test
