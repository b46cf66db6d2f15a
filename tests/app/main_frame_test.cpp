// The main frame driven through its real actions: enable rules, one child window at a time, the
// port dialog's side effects, the exit question, the keyboard, and a connection to the simulated
// tester with the link pane following it.
#include "app/main_frame.h"

#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "app/caption_fit.h"
#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/gui_helpers.h"
#include "app/modem_init_dlg.h"
#include "app/port_select_dlg.h"
#include "app/profile_menu.h"
#include "app/test_manager_app.h"
#include "browser/upload_record_dlg.h"
#include "link/link_manager.h"
#include "link/link_threads.h"
#include "platform/port_open_error.h"
#include "platform/worker_thread.h"
#include "qualify/profile_lookup.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "ui/active_profile.h"

namespace xdsl::test {
namespace {

// EnabledCommands looks at these ids alone. Commands left out, such as kCmdHistory and kCmdExport,
// can change their state without affecting the sets compared below.
const int kAllCommands[] = {kCmdConnect,     kCmdDisconnect,    kCmdFileRead,     kCmdAppExit,
                            kCmdViewToolBar, kCmdViewStatusBar, kCmdPhysicalInfo, kCmdChannelBits,
                            kCmdSet,         kCmdFileBrowse,    kCmdAppAbout};

// The link manager outlives each case: every case starts from an idle link and no view type.
void ResetLink() {
    CLinkManager* link = CLinkManager::Instance();
    // Ends a real connection first; the flags forced afterwards then have the last word.
    link->Disconnect();
    test::SetLinkConnected(0);
    test::SetLinkReady(0);
    link->SetViewType(ViewNone);
    link->ClearSendQueue();
    link->SetHandshakeWindow(0);
}

// Runs the whole application for each test. m_app makes the frame in InitInstance, and m_frame
// only borrows it, so it must not be used after ExitInstance.
class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before InitInstance so that the frame starts up on an idle link, whatever the test
        // before left.
        ResetLink();
        ASSERT_TRUE(m_lockFolder.isValid());
        ASSERT_TRUE(m_app.InitInstance(m_lockFolder.path().toStdString()));
        m_frame = m_app.MainFrame();
        ASSERT_NE(m_frame, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an assertion in SetUp failed, so this can run after
        // an InitInstance that returned false.
        m_app.ExitInstance();
        ResetLink();
    }

    // Reads the actions as they stand and does not apply the enable rules. A caller that changed
    // the link's flags must first open a menu, call UpdateCommandUi or wait for the frame to
    // follow.
    std::set<int> EnabledCommands() const {
        std::set<int> enabled;
        for (int id : kAllCommands) {
            if (m_frame->Action(id)->isEnabled()) {
                enabled.insert(id);
            }
        }
        return enabled;
    }

    // The title is compared whole, with its mnemonic mark, as in "File(&F)". Returns null when no
    // menu has it.
    QMenu* Menu(const QString& title) const {
        for (QAction* action : m_frame->menuBar()->actions()) {
            if (action->text() == title) {
                return action->menu();
            }
        }
        return nullptr;
    }

    // Runs the Connect command with the port dialog answered by `answer`.
    void Connect(std::function<void(CPortSelectDlg*)> answer) {
        // Must exist before the trigger: the command runs the dialog modally and does not return
        // until something answers it.
        CModalAnswer<CPortSelectDlg> portDialog(std::move(answer));
        m_frame->Action(kCmdConnect)->trigger();
    }

    // Declared before m_app, so the folder is removed only after the application object has been
    // destroyed.
    QTemporaryDir m_lockFolder;
    CTestManagerApp m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, StartUp_ShowsCaptionBlankChildAndOnlyTheAlwaysAvailableCommands) {
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(m_frame->windowTitle(), "Varnel xDSL Test Management Software");
    ASSERT_EQ(m_frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(m_frame->ActiveChild()->windowTitle(), "");
    EXPECT_TRUE(m_frame->ActiveChild()->isMaximized());
    std::set<int> expected = {kCmdConnect,  kCmdFileBrowse,  kCmdAppExit,
                              kCmdAppAbout, kCmdViewToolBar, kCmdViewStatusBar};
    EXPECT_EQ(EnabledCommands(), expected);
}

// Checks the rules twice: first with forced flags and a menu opening, then with a real port whose
// state changes reach the toolbar without any menu being opened.
TEST_F(MainFrameTest, EnableRules_FollowConnectedAndReadyWhenMenuOpensAndWhenTheLinkChangesState) {
    struct Case {
        int connected;
        int ready;
        std::set<int> enabled;
    };
    const std::set<int> always = {kCmdFileBrowse, kCmdAppExit, kCmdAppAbout, kCmdViewToolBar, kCmdViewStatusBar};
    // Works on a copy, so the base set stays the same for every row.
    auto with = [&](std::initializer_list<int> more) {
        std::set<int> s = always;
        s.insert(more);
        return s;
    };
    // The rows go from idle to connected to ready. The first and last are used again below, where
    // the real link has to give the same sets as the forced flags.
    const Case cases[] = {
        {0, 0, with({kCmdConnect})},
        {1, 0, with({kCmdDisconnect})},
        {1, 1, with({kCmdDisconnect, kCmdFileRead, kCmdPhysicalInfo, kCmdChannelBits, kCmdSet})},
    };
    CLinkManager* link = CLinkManager::Instance();
    QMenu* fileMenu = Menu("File(&F)");
    ASSERT_NE(fileMenu, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connected " << c.connected << " ready " << c.ready);
        test::SetLinkConnected(c.connected);
        test::SetLinkReady(c.ready);
        // Opening a menu applies the rules at once.
        emit fileMenu->aboutToShow();
        EXPECT_EQ(EnabledCommands(), c.enabled);
    }
    // Back to idle before a real port is opened; otherwise the link would already look connected
    // and ready, and the waits below would prove nothing.
    test::SetLinkConnected(0);
    test::SetLinkReady(0);
    emit fileMenu->aboutToShow();

    // The toolbar follows the link's own state changes, made on another thread as the link
    // threads make them.
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // The toolbar's own buttons are examined, not the actions, so the test sees what the user
    // sees.
    QWidget* physical = m_frame->ToolBar()->widgetForAction(m_frame->Action(kCmdPhysicalInfo));
    QWidget* connect = m_frame->ToolBar()->widgetForAction(m_frame->Action(kCmdConnect));
    QWidget* disconnect = m_frame->ToolBar()->widgetForAction(m_frame->Action(kCmdDisconnect));
    // The thread is joined at once, so the link has already changed when the call returns. What
    // the waits below cover is only the frame catching up.
    auto onLinkThread = [](const std::function<void()>& change) { std::thread(change).join(); };
    ASSERT_TRUE(link->OpenPort(0, pty.SlavePath()));
    onLinkThread([link] { EXPECT_TRUE(link->MarkConnected()); });
    EXPECT_TRUE(WaitUntil([&] { return !connect->isEnabled() && disconnect->isEnabled(); }));
    // Connected is not enough for the view commands; they stay off until the tester is ready.
    EXPECT_FALSE(physical->isEnabled());
    EXPECT_EQ(m_frame->LinkPane()->text(), "Connected, waiting for the tester");
    onLinkThread([link] { link->MarkReady(); });
    EXPECT_TRUE(WaitUntil([&] { return physical->isEnabled(); }));
    EXPECT_EQ(EnabledCommands(), cases[2].enabled);
    // Disconnecting clears connected and ready together, so the frame goes straight from the third
    // row to the first.
    onLinkThread([link] { link->Disconnect(); });
    EXPECT_TRUE(WaitUntil([&] { return connect->isEnabled(); }));
    EXPECT_EQ(EnabledCommands(), cases[0].enabled);
    EXPECT_EQ(m_frame->LinkPane()->text(), "Not connected");
}

TEST_F(MainFrameTest, MenuToolbarAndPrompts_CarryTheCommandTable) {
    // Flattens a menu to text and id pairs, with a separator as an empty text and 0. An action
    // that carries no id also reads as 0, as the submenu "Qualification profile(&Q)" does.
    auto menuEntries = [](QMenu* menu) {
        std::vector<std::pair<QString, int>> entries;
        for (QAction* action : menu->actions()) {
            entries.emplace_back(action->isSeparator() ? QString() : action->text(),
                                 action->isSeparator() ? 0 : action->data().toInt());
        }
        return entries;
    };
    using Entries = std::vector<std::pair<QString, int>>;
    // Ids are spelled out as numbers, so a command whose id changes fails here even though the
    // code using its constant still compiles.
    EXPECT_EQ(menuEntries(Menu("File(&F)")), (Entries{{"Connect(&C)", 32775},
                                                      {"Disconnect(&D)", 32776},
                                                      {"File read(&R)", 32777},
                                                      {"Export...(&E)", 34003},
                                                      {"Preferences...(&P)", 34004},
                                                      {"", 0},
                                                      {"Exit(&X)", 57665}}));
    EXPECT_EQ(menuEntries(Menu("View(&V)")), (Entries{{"ToolBar(&T)", 59392},
                                                      {"StatusBar(&S)", 59393},
                                                      {"", 0},
                                                      {"Physical Info(&P)", 32772},
                                                      {"Channel Bits(&C)", 32774},
                                                      {"Set(&E)", 32783},
                                                      {"", 0},
                                                      {"File Browse(&B)", 32778},
                                                      {"Line History(&L)", 34001},
                                                      {"", 0},
                                                      {"Record line history(&R)", 34002},
                                                      {"", 0},
                                                      {"Qualification profile(&Q)", 0}}));
    EXPECT_EQ(menuEntries(Menu("Help(&H)")), (Entries{{"About(&O)", 57664}}));
    // From the keyboard: every menu and every command in it has a mnemonic of its own.
    std::set<int> titleKeys;
    for (QAction* title : m_frame->menuBar()->actions()) {
        // insert().second is false for a key already in the set, so a letter used twice is
        // reported with the title that repeats it. "File(&F)" counts as Alt+F.
        EXPECT_TRUE(titleKeys.insert(QKeySequence::mnemonic(title->text())[0].toCombined()).second)
            << title->text().toStdString();
        // A fresh set for each menu: letters need to differ only within one. C serves both
        // "Connect(&C)" under File and "Channel Bits(&C)" under View.
        std::set<int> keys;
        for (QAction* action : title->menu()->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
            // The empty test comes first so that key[0] is not read from an empty sequence; a
            // missing mnemonic is then reported once, by the line above.
            EXPECT_TRUE(key.isEmpty() || keys.insert(key[0].toCombined()).second) << action->text().toStdString();
        }
    }

    std::vector<int> toolbar;
    for (QAction* action : m_frame->ToolBar()->actions()) {
        toolbar.push_back(action->isSeparator() ? 0 : action->data().toInt());
        // Menu and toolbar share one action per command.
        if (!action->isSeparator()) {
            EXPECT_EQ(action, m_frame->Action(action->data().toInt()));
            EXPECT_FALSE(action->icon().isNull());
        }
    }
    // The order is the toolbar's own: Set (32783) stands before Channel Bits (32774), the reverse
    // of the View menu.
    EXPECT_EQ(toolbar, (std::vector<int>{32775, 32776, 0, 32772, 32783, 32774, 0, 32778, 34001, 57664}));
    EXPECT_EQ(m_frame->ToolBar()->iconSize(), QSize(32, 32));

    // The trailing space belongs to the prompt; the tool tip has none.
    EXPECT_EQ(m_frame->Action(kCmdConnect)->statusTip(), "connect ");
    EXPECT_EQ(m_frame->Action(kCmdConnect)->toolTip(), "connect");
    EXPECT_EQ(m_frame->Action(kCmdAppAbout)->statusTip(), "Version Copyright..");
    EXPECT_EQ(m_frame->Action(kCmdAppAbout)->toolTip(), "About");
    EXPECT_EQ(m_frame->Action(kCmdFileRead)->statusTip(), "");

    // The message pane shows " Idle" except while a prompt is up.
    EXPECT_EQ(m_frame->MessagePane()->text(), " Idle");
    EXPECT_TRUE(m_frame->MessagePane()->isVisible());
    // Sends the frame the same status tip event as the pointer resting on the command. While such
    // a temporary message is up, QStatusBar hides its ordinary widgets, the message pane among
    // them.
    m_frame->Action(kCmdChannelBits)->showStatusText(m_frame);
    EXPECT_EQ(m_frame->statusBar()->currentMessage(), "show channel bits chart");
    EXPECT_FALSE(m_frame->MessagePane()->isVisible());
    // An empty tip is what Qt sends when the pointer leaves, and it ends the temporary message.
    QStatusTipEvent noTip{QString()};
    QApplication::sendEvent(m_frame, &noTip);
    EXPECT_TRUE(m_frame->MessagePane()->isVisible());
    // Beside it only the link pane: no blank panes for lock keys whose state the desktop hides.
    EXPECT_EQ(m_frame->statusBar()->findChildren<QLabel*>(),
              (QList<QLabel*>{m_frame->MessagePane(), m_frame->LinkPane()}));
    EXPECT_EQ(m_frame->LinkPane()->text(), "Not connected");
}

TEST_F(MainFrameTest, F10_OpensTheFirstMenu) {
    m_frame->activateWindow();
    // The menu bar gets F10 only in an active window, so the test stops here if the desktop does
    // not grant activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    QMenu* fileMenu = Menu("File(&F)");
    EXPECT_FALSE(fileMenu->isVisible());
    QTest::keyClick(m_frame, Qt::Key_F10);
    EXPECT_TRUE(WaitUntil([&] { return fileMenu->isVisible(); }));
    // An open popup holds the mouse and keyboard, which would disturb whatever runs next.
    fileMenu->close();
}

TEST_F(MainFrameTest, BarToggles_HideAndShowTheBarsAndShowTheirState) {
    QAction* toolbar = m_frame->Action(kCmdViewToolBar);
    QAction* statusbar = m_frame->Action(kCmdViewStatusBar);
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(statusbar->isChecked());
    toolbar->trigger();
    statusbar->trigger();
    // Applies the rules by hand, so that the check marks are compared after they have taken up the
    // bars' new state.
    m_frame->UpdateCommandUi();
    EXPECT_FALSE(m_frame->ToolBar()->isVisible());
    EXPECT_FALSE(m_frame->statusBar()->isVisible());
    EXPECT_FALSE(toolbar->isChecked());
    // Only the toolbar is switched back. The status bar stays off to the end, which shows that the
    // two toggles do not affect each other.
    toolbar->trigger();
    m_frame->UpdateCommandUi();
    EXPECT_TRUE(m_frame->ToolBar()->isVisible());
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_FALSE(statusbar->isChecked());
}

// The first step replaces the blank child from start-up and each later one replaces the view
// before it. Physical data comes twice, so returning to a view is covered as well.
TEST_F(MainFrameTest, ViewCommands_LeaveExactlyOneChildWithTheCommandsCaption) {
    struct Step {
        int command;
        const char* caption;
        int viewType;
    };
    const Step steps[] = {
        {kCmdChannelBits, "channel bit", ViewChannelBits},
        {kCmdPhysicalInfo, "physical data", ViewPhysical},
        {kCmdSet, "Set", ViewSettings},
        {kCmdFileBrowse, "File browse", ViewRecords},
        {kCmdPhysicalInfo, "physical data", ViewPhysical},
    };
    // Ready alone is forced here. The update must follow, because triggering a command that is
    // still disabled does nothing.
    test::SetLinkReady(1);
    m_frame->UpdateCommandUi();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.caption);
        m_frame->Action(step.command)->trigger();
        QList<QMdiSubWindow*> children = m_frame->MdiArea()->subWindowList();
        ASSERT_EQ(children.size(), 1);
        auto* child = qobject_cast<CChildFrame*>(children.first());
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->windowTitle(), step.caption);
        EXPECT_EQ(child->ViewType(), step.viewType);
        // The child and the link manager each hold the view type, and the two must agree after
        // every command.
        EXPECT_EQ(CLinkManager::Instance()->GetViewType(), step.viewType);
        EXPECT_TRUE(child->isMaximized());
        EXPECT_NE(child->widget(), nullptr);
        // The maximised child leaves the main window's caption as it is.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_frame->windowTitle(), "Varnel xDSL Test Management Software");
    }
    // The user cannot close the child window.
    m_frame->ActiveChild()->close();
    // Closing was refused: the window is still in the list.
    EXPECT_EQ(m_frame->MdiArea()->subWindowList().size(), 1);
}

TEST_F(MainFrameTest, FileRead_OpensTheUploadDialogModallyInPlaceOfTheChild) {
    test::SetLinkReady(1);
    m_frame->UpdateCommandUi();
    // Opens a view first, so that there is a child for the dialog to take the place of.
    m_frame->Action(kCmdPhysicalInfo)->trigger();
    bool seen = false;
    // The checks run while the dialog is up, inside the trigger below. `seen` is needed because
    // they would pass unnoticed if the dialog never appeared.
    CModalAnswer<CUploadRecordDlg> answer([&](CUploadRecordDlg* dialog) {
        seen = true;
        EXPECT_EQ(dialog->parentWidget(), m_frame);
        EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
        // The link manager's data window is the dialog itself while it is open, not the view that
        // was there before.
        EXPECT_EQ(CLinkManager::Instance()->GetDataWindow(), dialog->Window());
        // Ends the modal loop; without it the trigger below would not return.
        dialog->reject();
    });
    m_frame->Action(kCmdFileRead)->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(MainFrameTest, CancelledPortDialog_StillDestroysTheChildAndStartsNoThread) {
    CLinkManager* link = CLinkManager::Instance();
    Connect([](CPortSelectDlg* dialog) { dialog->reject(); });
    // The child goes although the user cancelled, and no blank one takes its place.
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    // An id of 0 means no thread was started, in contrast to a port that fails to open, where the
    // ids are set.
    EXPECT_EQ(link->GetReceiveThread(), 0u);
    EXPECT_EQ(link->GetSendThread(), 0u);
    EXPECT_FALSE(link->IsConnected());

    // OK with an empty field stops the same way.
    Connect([](CPortSelectDlg* dialog) {
        dialog->PortField()->setEditText(QString());
        dialog->accept();
    });
    EXPECT_EQ(link->GetReceiveThread(), 0u);
    EXPECT_FALSE(link->IsConnected());
}

TEST_F(MainFrameTest, PortThatCannotOpen_ShowsBadSerialPortWithTheReasonAndStopsTheThreads) {
    CLinkManager* link = CLinkManager::Instance();
    // Set up before Connect, since the box appears while the command is still running and would
    // otherwise wait for a user.
    CMessageBoxAnswer box(QMessageBox::Ok);
    Connect([](CPortSelectDlg* dialog) {
        dialog->PortField()->setEditText("/dev/xdsltm-no-such-port");
        dialog->accept();
    });
    const BoxSeen& seen = box.Seen();
    ASSERT_TRUE(seen.shown);
    // The caption of this box ends in a space, unlike that of the exit question.
    EXPECT_EQ(seen.caption, "Varnel xDSL Test Management Software ");
    EXPECT_EQ(seen.text,
              "Bad serial port\n/dev/xdsltm-no-such-port does not exist.\n"
              "Check that the tester's cable is plugged in, or choose another port.");
    EXPECT_EQ(seen.owner, m_frame);
    EXPECT_FALSE(link->IsConnected());
    // Both threads of the failed attempt end: nothing reaches them any more.
    ThreadId receive = link->GetReceiveThread();
    ThreadId send = link->GetSendThread();
    // The threads are started before the port is tried, so a failed attempt has real ids behind
    // it.
    EXPECT_NE(receive, 0u);
    // PostThreadMessage fails once its target no longer takes messages. The threads end in their
    // own time, hence the wait for both.
    EXPECT_TRUE(WaitUntil([&] { return !PostThreadMessage(receive, 0, 0, 0) && !PostThreadMessage(send, 0, 0, 0); }));
    EXPECT_TRUE(m_frame->Action(kCmdConnect)->isEnabled());
}

TEST_F(MainFrameTest, PortHeldByAnotherOpener_SaysWhoHoldsIt) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    int held = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file, not to the process. A second open of the same device
    // conflicts with this one even here, so the test can play the other program itself.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    CMessageBoxAnswer box(QMessageBox::Ok);
    Connect([&](CPortSelectDlg* dialog) {
        dialog->PortField()->setEditText(QString::fromStdString(pty.SlavePath()));
        dialog->accept();
    });
    // Closing gives up the lock, so it has to wait until Connect has returned.
    close(held);
    ASSERT_TRUE(box.Seen().shown);
    // EWOULDBLOCK is the error flock gives when a non-blocking request meets a held lock.
    EXPECT_EQ(box.Seen().text,
              "Bad serial port\n" + QString::fromStdString(DescribePortOpenError(pty.SlavePath(), EWOULDBLOCK)));
    // The line above compares with the text of the same helper; this one pins the wording itself.
    EXPECT_TRUE(box.Seen().text.contains(" is in use by another program")) << box.Seen().text.toStdString();
    EXPECT_FALSE(CLinkManager::Instance()->IsConnected());
}

// Both ways out ask the same question. No must leave the window and a live connection as they
// were, so the test first opens a real port without going through the port dialog.
TEST_F(MainFrameTest, ExitQuestion_NoKeepsProgramAndLinkYesCloses) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
    CLinkManager* link = CLinkManager::Instance();

    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case ways[] = {
        {"close box", [this] { m_frame->close(); }},
        {"File > Exit", [this] { m_frame->Action(kCmdAppExit)->trigger(); }},
    };
    for (const Case& way : ways) {
        SCOPED_TRACE(way.how);
        // A new box for each way, so that an answer seen in the first round cannot count for the
        // second.
        CMessageBoxAnswer box(QMessageBox::No);
        way.close();
        const BoxSeen& seen = box.Seen();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Are you sure to exit?");
        EXPECT_EQ(seen.caption, "Varnel xDSL Test Management Software");
        EXPECT_EQ(seen.owner, m_frame);
        // Under a window manager the title bar, as wide as the box, shows the caption whole.
        EXPECT_GE(seen.width, CCaptionFit::CaptionWidth(seen.caption, seen.font));
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_TRUE(link->IsConnected());
    }
    CMessageBoxAnswer box(QMessageBox::Yes);
    m_frame->Action(kCmdAppExit)->trigger();
    EXPECT_TRUE(box.Seen().shown);
    // The frame is read after it has closed: closing hides it, and the object lasts until
    // ExitInstance.
    EXPECT_FALSE(m_frame->isVisible());
    // Closed before the pseudo-terminal goes, so the port reports no hang-up.
    link->Disconnect();
}

// Not a MainFrameTest, because the application has to be built on a manual clock. It therefore
// resets the link and calls ExitInstance itself.
TEST(MainFrameClockTest, HandshakeTimeOut_LeavesTheLinkIdleAndConnectAvailable) {
    ResetLink();
    // Declared before the application, so it is still there when the application is destroyed.
    CManualClock clock;
    QTemporaryDir lockFolder;
    CTestManagerApp app(clock);
    ASSERT_TRUE(app.InitInstance(lockFolder.path().toStdString()));
    CMainFrame* frame = app.MainFrame();
    // Nothing answers on the other end of this pair, so the handshake can only time out.
    CPtyPair silentTester;
    ASSERT_TRUE(silentTester.Valid());
    bool timedOut = false;
    // In the handshake box: 60 s pass without an answer, then the 3 s of the failure text.
    CModalAnswer<CModemInitDlg> handshake([&](CModemInitDlg* dialog) {
        // The port is already open when the handshake box appears; what is missing is the tester's
        // answer.
        EXPECT_TRUE(CLinkManager::Instance()->IsConnected());
        clock.Advance(std::chrono::milliseconds(60000));
        // A child of the dialog, so it goes when the box closes and cannot fire afterwards.
        auto* watch = new QTimer(dialog);
        // The failure text need not be there as soon as the clock has moved, so it is polled for
        // instead of being checked once.
        QObject::connect(watch, &QTimer::timeout, [&, watch, dialog] {
            if (dialog->Text() == "Failed, try again!") {
                timedOut = true;
                // Stopped before the clock moves again, so the time of the failure text is added
                // only once.
                watch->stop();
                clock.Advance(CModemInitDlg::kFailureShown);
            }
        });
        watch->start(10);
    });
    // Declared second but answered first: the command shows the port dialog, and only an accepted
    // port leads to the handshake box.
    CModalAnswer<CPortSelectDlg> portDialog([&](CPortSelectDlg* dialog) {
        dialog->PortField()->setEditText(QString::fromStdString(silentTester.SlavePath()));
        dialog->accept();
    });
    frame->Action(kCmdConnect)->trigger();
    // The trigger returns once both dialogs have closed, so the result can be read without
    // waiting.
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(frame->MessagePane()->text(),
              QString::fromStdString(" No answer from the tester on " + silentTester.SlavePath()));
    // The port opened, so it is the one the next port dialog starts at.
    EXPECT_EQ(QSettings().value(CPortSelectDlg::kLastPortSetting).toString(),
              QString::fromStdString(silentTester.SlavePath()));
    EXPECT_FALSE(CLinkManager::Instance()->IsConnected());
    EXPECT_TRUE(frame->Action(kCmdConnect)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdDisconnect)->isEnabled());
    app.ExitInstance();
    ResetLink();
}

#ifdef XDSLTM_SIM_PATH
// Built only when XDSLTM_SIM_PATH is defined. Follows one connection from the port dialog to the
// disconnect and compares the whole sequence of pane texts at the end.
TEST_F(MainFrameTest, ConnectToTester_HandshakesThenEnablesTheFunctionsWhenReady) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Ok());
    CLinkManager* link = CLinkManager::Instance();
    const QString device = QString::fromStdString(sim.Device());
    // Every text the link pane shows, in order, sampled while the commands run their own loops.
    QStringList paneTexts;
    QTimer sampler;
    // The timer also fires in the event loops of the modal dialogs. That is how it catches
    // "Connecting to", a text already replaced when Connect returns.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // A text is added only when it differs from the last one, so the list holds changes and
        // not samples.
        if (paneTexts.isEmpty() || paneTexts.last() != m_frame->LinkPane()->text()) {
            paneTexts << m_frame->LinkPane()->text();
        }
    });
    sampler.start(5);
    Connect([&device](CPortSelectDlg* dialog) {
        dialog->PortField()->setEditText(device);
        dialog->accept();
    });
    // The handshake box has closed: the tester answered with status 0.
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(link->GetHandshakeWindow(), 0u);
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    // Ready comes after the handshake has closed, so it is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return link->IsReady() != 0; }));
    // The pane follows the link's state, as the toolbar does.
    EXPECT_TRUE(WaitUntil([&] { return paneTexts.last() == "Tester ready on " + device; }));
    m_frame->UpdateCommandUi();
    std::set<int> expected = {kCmdDisconnect, kCmdFileRead, kCmdPhysicalInfo, kCmdChannelBits, kCmdSet,
                              kCmdFileBrowse, kCmdAppExit,  kCmdAppAbout,     kCmdViewToolBar, kCmdViewStatusBar};
    EXPECT_EQ(EnabledCommands(), expected);

    m_frame->Action(kCmdDisconnect)->trigger();
    // The link and the commands are back to idle as soon as the trigger returns; only the sampled
    // pane text needs another tick of the timer.
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(link->IsReady());
    EXPECT_TRUE(m_frame->Action(kCmdConnect)->isEnabled());
    EXPECT_FALSE(m_frame->Action(kCmdPhysicalInfo)->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return paneTexts.last() == "Not connected"; }));
    // "Not connected" stands at both ends: it is first sampled before the port is tried and again
    // after the disconnect.
    EXPECT_EQ(paneTexts, (QStringList{"Not connected", "Connecting to " + device, "Connected, waiting for the tester",
                                      "Tester ready on " + device, "Not connected"}));
}
#endif

TEST_F(MainFrameTest, QualificationProfileMenuListsNoneAndTheProfilesAndRemembersTheChoice) {
    const std::string folder = UserProfileFolder();
    // With an empty folder the path below would become "/mine.json", in the root of the file
    // system.
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/mine.json";
    // The menu text is made of the name in the file and the file's stem: "Mine" in mine.json is
    // listed as "Mine (mine)".
    test::CTempFolder::Write(path, R"({"name": "Mine", "checks": [{"key": "hec_dn", "max": 1}]})");
    auto* menu = m_frame->findChild<CProfileMenu*>(QStringLiteral("qualificationProfile"));
    ASSERT_NE(menu, nullptr);
    // The menu is filled when it is about to show, so the signal has to come after the profile has
    // been written.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    // A lower bound, since the list may hold other profiles besides the one written here.
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts.front(), "None");
    EXPECT_TRUE(texts.contains("Mine (mine)")) << texts.join(',').toStdString();
    EXPECT_EQ(texts.back(), "Edit profiles...");
    EXPECT_TRUE(menu->actions().front()->isChecked());

    for (QAction* action : menu->actions()) {
        if (action->text() == "Mine (mine)") {
            action->trigger();
        }
    }
    EXPECT_EQ(CActiveProfile::Instance().Path(), QString::fromStdString(path));
    EXPECT_EQ(QSettings().value(CProfileMenu::kProfileSetting).toString(), QString::fromStdString(path));
    // The next start takes it again.
    CActiveProfile::Instance().Choose(QString());
    // The active profile was just cleared without touching the setting, so the path can only come
    // back from what the menu stored.
    CProfileMenu::RestoreChoice();
    EXPECT_EQ(CActiveProfile::Instance().Path(), QString::fromStdString(path));
    // Choosing through the menu stores the choice too: the setting becomes empty, and no profile
    // stays active for the tests that follow.
    menu->Choose(QString());
    EXPECT_EQ(QSettings().value(CProfileMenu::kProfileSetting).toString(), "");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace xdsl::test
