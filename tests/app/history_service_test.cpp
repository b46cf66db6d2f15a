// The line history in the shell: View > "Record line history" on at first start and remembered,
// the History command and File > Export following the view shown, a connection's recording
// ended when the link is down, and a database that cannot be written turning recording off with
// a status-bar message while the live view goes on.
#include "app/history_service.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QSettings>
#include <QStatusBar>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/gui_helpers.h"
#include "app/main_frame.h"
#include "app/preferences_dlg.h"
#include "app/view_factory.h"
#include "history/history_store.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "platform/window_registry.h"
#include "support/history_samples.h"
#include "support/link_state_seam.h"
#include "support/manual_timers.h"
#include "support/temp_folder.h"
#include "views/form_history.h"
#include "views/form_phy.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

// Drives the real main frame against a database path in a temporary folder. The settings and the
// link manager outlive each test, so both are put back around it.
class HistoryServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the stored choice the next frame behaves as at a first start; the tests below
        // leave a value behind.
        QSettings().remove(QString::fromLatin1(CHistoryService::kRecordSetting));
        QSettings().remove(QString::fromLatin1(CPreferencesDlg::kKeepDaysSetting));
        test::SetLinkConnected(0);
    }
    void TearDown() override {
        QSettings().remove(QString::fromLatin1(CPreferencesDlg::kKeepDaysSetting));
        CLinkManager::Instance()->SetViewType(ViewNone);
        CLinkManager::Instance()->SetDataWindow(0);
        CLinkManager::Instance()->ClearValues();
    }
    // Every call uses the same database path and settings, so a second frame within one test
    // stands for a restart of the program.
    std::unique_ptr<CMainFrame> NewFrame() { return std::make_unique<CMainFrame>(SystemClock(), m_timers, m_path); }
    // The view type must be set first, since OpenChildWindow takes no argument. The returned
    // widget belongs to the child window and is good only until the next view replaces it.
    QWidget* OpenView(CMainFrame& frame, int viewType) {
        CLinkManager::Instance()->SetViewType(viewType);
        return frame.OpenChildWindow()->widget();
    }

    CManualTimers m_timers;
    CTempFolder m_folder;
    // Must stay below m_folder: members are initialised in the order they are declared, and this
    // one calls into the folder.
    std::string m_path = m_folder.File("xdsltm/history.sqlite");
};

TEST_F(HistoryServiceTest, RecordingIsOnAtFirstStartAndTheUsersChoiceIsRemembered) {
    {
        auto frame = NewFrame();
        QAction* record = frame->Action(kCmdRecordHistory);
        EXPECT_TRUE(record->isCheckable());
        EXPECT_TRUE(record->isChecked());
        EXPECT_TRUE(frame->History()->IsEnabled());
        EXPECT_EQ(frame->History()->DatabasePath(), m_path);
        // Triggering a checkable action flips it, here from on to off.
        record->trigger();
        EXPECT_FALSE(frame->History()->IsEnabled());
    }
    auto frame = NewFrame();
    EXPECT_FALSE(frame->Action(kCmdRecordHistory)->isChecked());
    EXPECT_FALSE(frame->History()->IsRecording());
    // Refreshes are not kept meanwhile: no database is made.
    frame->History()->RecordStats(ShowtimeSample(0, 1).values, 1);
    frame->Action(kCmdRecordHistory)->trigger();
    EXPECT_TRUE(frame->History()->IsRecording());
    // Read without a default, so a missing value would give false; this passes only if the choice
    // was really written.
    EXPECT_TRUE(QSettings().value(QString::fromLatin1(CHistoryService::kRecordSetting)).toBool());
}

TEST_F(HistoryServiceTest, TheHistoryCommandOpensTheViewAndExportFollowsIt) {
    auto frame = NewFrame();
    EXPECT_TRUE(frame->Action(kCmdHistory)->isEnabled());
    frame->Action(kCmdHistory)->trigger();
    CChildFrame* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), "line history");
    EXPECT_NE(qobject_cast<CFormHistory*>(child->widget()), nullptr);
    frame->UpdateCommandUi();
    EXPECT_TRUE(frame->Action(kCmdExport)->isEnabled());
    OpenView(*frame, ViewPhysical);
    frame->UpdateCommandUi();
    EXPECT_FALSE(frame->Action(kCmdExport)->isEnabled());
    // Still one window: the physical view has replaced the history view rather than joined it.
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
}

TEST_F(HistoryServiceTest, AConnectionsRecordingEndsOnceTheLinkIsDown) {
    auto frame = NewFrame();
    CHistoryService& history = *frame->History();
    test::SetLinkConnected(1);
    history.BeginConnection("/dev/ttyUSB3");
    auto* view = dynamic_cast<CFormPhy*>(OpenView(*frame, ViewPhysical));
    ASSERT_NE(view, nullptr);
    CLinkManager::Instance()->ReplaceValues({{"status", "Connected"}, {"mode", "ADSL2+"}});
    DeliverStatisticsRefresh(view->Window(), CLinkManager::Instance()->ValuesGeneration());
    // The id stays 0 until a recording exists, which happens some time after the refresh is
    // delivered.
    ASSERT_TRUE(WaitUntil([&] { return history.LiveRecording().recordingId != 0; }, 5s));
    // Kept now because the service is gone by the time the stored recording is looked up.
    const int64_t id = history.LiveRecording().recordingId;
    // An update while the link is still up must leave the recording active; the same call after
    // the link drops ends it.
    frame->UpdateCommandUi();
    EXPECT_TRUE(history.LiveRecording().active);
    test::SetLinkConnected(0);
    frame->UpdateCommandUi();
    ASSERT_TRUE(WaitUntil([&] { return !history.LiveRecording().active; }, 5s));
    // Destroys the service before the file is opened here, so what is read is what it left behind.
    frame.reset();

    std::string error;
    auto store = CHistoryStore::Open(m_path, false, error);
    ASSERT_NE(store, nullptr) << error;
    std::optional<RecordingInfo> recording = store->FindRecording(id);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->port, "/dev/ttyUSB3");
    EXPECT_EQ(recording->samples, 1);
    // Equality is allowed, as a recording with a single sample can start and end in the same
    // millisecond.
    EXPECT_GE(recording->endMs, recording->startMs);
}

// Three recordings aged 10 days, 3 days and 1 hour: a limit of 5 days leaves two, and lowering it
// to 1 day leaves only the newest.
TEST_F(HistoryServiceTest, KeepLineHistoryForNDaysPrunesAtStartAndAChangeAtOnce) {
    // 24 * 60 * 60 * 1000 milliseconds.
    const int64_t day = 86400000;
    const int64_t now = SystemUtcMs();
    {
        std::string error;
        auto store = CHistoryStore::Open(m_path, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(StoreRecording(*store, {ShowtimeSample(now - 10 * day, 0)}), 0);
        ASSERT_NE(StoreRecording(*store, {ShowtimeSample(now - 3 * day, 0)}), 0);
        ASSERT_NE(StoreRecording(*store, {ShowtimeSample(now - 3600000, 0)}), 0);
    }
    // Opens the store anew on each poll. A failed open or listing counts as 0, which matches
    // neither expected count, so an error cannot pass for a pruned database.
    auto recordings = [&] {
        std::string error;
        auto store = CHistoryStore::Open(m_path, false, error);
        return store ? store->ListRecordings().value_or(std::vector<RecordingInfo>{}).size() : 0;
    };
    // Has to be stored before the frame is made, because the pruning at start takes its limit from
    // here.
    QSettings().setValue(QString::fromLatin1(CPreferencesDlg::kKeepDaysSetting), 5);
    auto frame = NewFrame();
    EXPECT_TRUE(WaitUntil([&] { return recordings() == 2; }, 5s));
    // The choice made in the dialog reaches the writer going on.
    CPreferencesDlg preferences(frame->History()->RetentionDays(), m_path);
    EXPECT_EQ(preferences.KeepDays(), 5);
    EXPECT_TRUE(preferences.DatabaseSizeText(m_path).contains(" kB in " + QString::fromStdString(m_path)))
        << preferences.DatabaseSizeText(m_path).toStdString();
    EXPECT_EQ(CPreferencesDlg::DatabaseSizeText(m_path + "x"),
              "nothing recorded yet (" + QString::fromStdString(m_path) + "x)");
    frame->History()->SetRetentionDays(1);
    EXPECT_TRUE(WaitUntil([&] { return recordings() == 1; }, 5s));
}

TEST_F(HistoryServiceTest, ADamagedDatabaseTurnsRecordingOffWithAMessageAndTheLiveViewGoesOn) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    // 4096 bytes without the SQLite header, so the file exists but cannot be opened as a database.
    CTempFolder::Write(m_path, std::string(4096, 'x'));
    auto frame = NewFrame();
    auto* view = dynamic_cast<CFormPhy*>(OpenView(*frame, ViewPhysical));
    ASSERT_NE(view, nullptr);
    CLinkManager::Instance()->ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "9.8"}});
    DeliverStatisticsRefresh(view->Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(view->Box("zaosheng_dn")->text(), "9.8");
    // The failure arrives on its own time after the start, so the unticked command is waited for
    // before the message is read.
    ASSERT_TRUE(WaitUntil([&] { return !frame->Action(kCmdRecordHistory)->isChecked(); }, 5s));
    QString message = frame->statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith("Line history recording is off: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(m_path))) << message.toStdString();
    EXPECT_TRUE(message.contains("not a database")) << message.toStdString();
    EXPECT_FALSE(frame->History()->IsRecording());
    // The user's choice is kept for the next start; the view goes on showing refreshes.
    EXPECT_TRUE(QSettings().value(QString::fromLatin1(CHistoryService::kRecordSetting), true).toBool());
    CLinkManager::Instance()->ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "10.4"}});
    DeliverStatisticsRefresh(view->Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(view->Box("zaosheng_dn")->text(), "10.4");
    // The damaged file is left byte for byte as it was, neither repaired nor replaced.
    EXPECT_EQ(CTempFolder::Read(m_path), std::string(4096, 'x'));
}

}  // namespace
}  // namespace xdsl::test
