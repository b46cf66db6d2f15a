// The handshake box: its answers to handshake replies, the 60 s time-out on an injected clock,
// closing by Enter or Esc, and a handshake with the simulated tester.
#include "app/modem_init_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>
#include <vector>

#include "app/gui_helpers.h"
#include "app/ui_bridge.h"
#include "link/frame.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/link_threads.h"
#include "platform/window_registry.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

namespace xdsl::test {
namespace {

using std::chrono::milliseconds;

// Cases build a CModemInitDlg on the manual m_clock, move time with Advance, then use RunEvents or
// WaitUntil so that the event loop lets the box see the new time. Replies reach the box in one of
// two ways: SendFrame puts a frame straight into its window, or the link threads carry real bytes
// over a pseudo terminal or the simulator. The link manager is a single object shared by the
// cases, so its connected and ready flags, send queue and handshake window are reset around them.
class ModemInitDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AttachUiToQt();
        m_link = CLinkManager::Instance();
        // The link manager outlives a case, so a connection, queued line or window left by an
        // earlier one would spoil the counts and handles checked here.
        m_link->Disconnect();
        test::SetLinkConnected(0);
        test::SetLinkReady(0);
        m_link->ClearSendQueue();
        m_link->SetHandshakeWindow(0);
    }
    void TearDown() override {
        DetachUiFromQt();
        // Cases that start the link threads do not stop them. This runs even when an ASSERT ends a
        // case early, so the next one starts without them.
        m_link->StopAllThreads(milliseconds(2000));
        test::SetLinkConnected(0);
        m_link->ClearSendQueue();
    }

    // Delivers a frame as RouteFrame does, on the UI thread.
    static void SendFrame(const CModemInitDlg& dialog, const std::vector<uint8_t>& frame) {
        SendLinkFrame(dialog.Window(), frame);
    }

    static void PressKey(QWidget* widget, int key) {
        // sendEvent delivers before it returns and does not take the event over, so it can live on
        // the stack and the caller can check the box straight after the key.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    CLinkManager* m_link = nullptr;
    CManualClock m_clock;
};

TEST_F(ModemInitDlgTest, Opening_RegistersAsHandshakeWindowWithTheInitialText) {
    CModemInitDlg dialog(nullptr, m_clock);
    EXPECT_EQ(dialog.Text(), "Initializing Modem!");
    EXPECT_NE(dialog.Window(), 0u);
    EXPECT_EQ(m_link->GetHandshakeWindow(), dialog.Window());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    WindowHandle window = dialog.Window();
    {
        CModemInitDlg gone(nullptr, m_clock);
        // The handle is kept past the box's end, to show that the destructor takes the window out
        // of the registry.
        window = gone.Window();
    }
    EXPECT_FALSE(CWindowRegistry::Instance().IsWindow(window));
}

// The box stands in the middle of the window that owns it, wherever that window is; without an
// owner, in the middle of the screen.
TEST_F(ModemInitDlgTest, Opening_CentresTheBoxOnItsOwnerWindow) {
    QWidget owner;
    owner.setGeometry(40, 30, 500, 300);
    owner.show();
    {
        CModemInitDlg dialog(&owner, m_clock);
        dialog.show();
        // The owner's frame counts towards its centre; the box is frameless, so its plain geometry
        // is its whole outline.
        EXPECT_EQ(dialog.geometry().center(), owner.frameGeometry().center());
    }
    CModemInitDlg alone(nullptr, m_clock);
    alone.show();
    EXPECT_EQ(alone.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

TEST_F(ModemInitDlgTest, Replies_OnlyStatusZeroClosesAndQueuesFiveKeepAliveLines) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        bool closes;
    };
    // The first row is the accepted frame. Each other row departs from it in one respect, apart
    // from FF ED becoming FF EC: status byte 1, second byte 0x11, third byte 2, or the 0x0D left
    // out.
    const Case cases[] = {
        {"status 0", {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x0D, 0x3E}, true},
        {"status 1", {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E}, false},
        {"byte 1 is 0x11", {0x7E, 0x11, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xEC, 0x0D, 0x3E}, false},
        {"type 2", {0x7E, 0x10, 0x02, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xEC, 0x0D, 0x3E}, false},
        {"10 bytes", {0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x3E}, false},
    };
    // Only the flag is set: no port is open and no send thread runs, so queued lines stay in the
    // queue to be counted.
    test::SetLinkConnected(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the five lines from the first row would still be counted in the next.
        m_link->ClearSendQueue();
        CModemInitDlg dialog(nullptr, m_clock);
        dialog.open();
        SendFrame(dialog, c.frame);
        RunEvents(milliseconds(20));
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(m_link->SendQueueCount(), c.closes ? 5u : 0u);
        EXPECT_EQ(m_link->GetHandshakeWindow(), c.closes ? 0u : dialog.Window());
        if (c.closes) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST_F(ModemInitDlgTest, EnterOrEsc_ClosesWhileWaitingAndLeavesTheLinkAlone) {
    test::SetLinkConnected(1);
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        CModemInitDlg dialog(nullptr, m_clock);
        dialog.open();
        PressKey(&dialog, key);
        EXPECT_FALSE(dialog.isVisible());
        // Accepted does not mean that the tester answered: Enter, a zero status and the end of a
        // failed wait all give it. Only Esc while waiting gives Rejected.
        EXPECT_EQ(dialog.result(), key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_TRUE(m_link->IsConnected());
        // Only an answer clears the registration; later frames find no window.
        EXPECT_EQ(m_link->GetHandshakeWindow(), dialog.Window());
    }
}

TEST_F(ModemInitDlgTest, SilentTester_RequestsAtOnceAndEveryTwoSecondsThenDropsTheLinkAndClosesAfterThreeMore) {
    // The test holds the master end and never writes to it, so the link sees an open port with a
    // silent tester behind it.
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(pty.SlavePath()));
    CModemInitDlg dialog(nullptr, m_clock);
    dialog.open();

    EXPECT_TRUE(WaitUntil([&] { return dialog.Handshake().RequestsQueued() == 1; }));
    // The request leaves through the send thread as 11 bytes.
    auto request = BuildHandshakeRequest();
    EXPECT_EQ(pty.ReadMaster(kRequestLength, milliseconds(3000)), std::vector<uint8_t>(request.begin(), request.end()));
    // At 1999 ms there is still one request, at 2000 ms there are two. The 300 ms of real event
    // time gives an early request the chance to show itself.
    m_clock.Advance(milliseconds(1999));
    RunEvents(milliseconds(300));
    EXPECT_EQ(dialog.Handshake().RequestsQueued(), 1);
    m_clock.Advance(milliseconds(1));
    EXPECT_TRUE(WaitUntil([&] { return dialog.Handshake().RequestsQueued() == 2; }));

    // 2000 + 57999 = 59999 ms since opening, the last moment of waiting; the next millisecond
    // makes 60000 and fails the handshake.
    m_clock.Advance(milliseconds(57999));
    RunEvents(milliseconds(300));
    EXPECT_EQ(dialog.Text(), "Initializing Modem!");
    EXPECT_TRUE(m_link->IsConnected());
    m_clock.Advance(milliseconds(1));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Text() == "Failed, try again!"; }));
    EXPECT_FALSE(m_link->IsConnected());
    EXPECT_FALSE(m_link->IsReady());

    // The failure stays up for 3 s and takes no input meanwhile.
    PressKey(&dialog, Qt::Key_Escape);
    PressKey(&dialog, Qt::Key_Return);
    // The 3 s count from the failure at 60000 ms, so the box is still up at 62999 and closes at
    // 63000. Had either key worked, it would be hidden already.
    m_clock.Advance(milliseconds(2999));
    RunEvents(milliseconds(300));
    EXPECT_TRUE(dialog.isVisible());
    m_clock.Advance(milliseconds(1));
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ModemInitDlgTest, Waiting_ShowsTheSecondsSoFarAndWhatEscDoesUntilTheWaitFails) {
    CModemInitDlg dialog(nullptr, m_clock);
    dialog.open();
    EXPECT_EQ(dialog.ElapsedLine()->text(), "Waiting for the tester: 0 s of 60 s");
    EXPECT_EQ(dialog.HintLine()->text(), "Esc closes this box; the link stays connected.");
    // Seconds are cut, not rounded: 12900 ms shows as 12 s.
    m_clock.Advance(milliseconds(12900));
    EXPECT_TRUE(WaitUntil([&] { return dialog.ElapsedLine()->text() == "Waiting for the tester: 12 s of 60 s"; }));
    EXPECT_EQ(dialog.Text(), "Initializing Modem!");
    EXPECT_TRUE(dialog.ElapsedLine()->isVisible());
    EXPECT_TRUE(dialog.HintLine()->isVisible());
    // Once failed, Esc no longer closes the box and the link is gone: both lines go.
    m_clock.Advance(milliseconds(47100));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Text() == "Failed, try again!"; }));
    EXPECT_FALSE(dialog.ElapsedLine()->isVisible());
    EXPECT_FALSE(dialog.HintLine()->isVisible());
}

TEST_F(ModemInitDlgTest, LinkDroppedMeanwhile_SendsNothingAndStillClosesAfterTheTimeOut) {
    CModemInitDlg dialog(nullptr, m_clock);
    dialog.open();
    // The link has been down since SetUp. One jump over the whole minute is enough, so the
    // time-out depends on the clock and not on requests having been sent.
    m_clock.Advance(milliseconds(60000));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Text() == "Failed, try again!"; }));
    EXPECT_EQ(dialog.Handshake().RequestsQueued(), 0);
    EXPECT_EQ(m_link->SendQueueCount(), 0u);
    m_clock.Advance(milliseconds(3000));
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
}

#ifdef XDSLTM_SIM_PATH
TEST_F(ModemInitDlgTest, TesterNotReadyTwice_KeepsAskingThenSucceedsAndTheTesterBecomesReady) {
    CSimProcess sim({"--not-ready", "2"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(StartLinkThreads());
    ASSERT_TRUE(OpenLinkPort(sim.Device()));
    CModemInitDlg dialog;  // on the real clock: requests every 2 s
    dialog.open();
    // Two refusals mean that the third request succeeds, at about 4 s of real time (0, 2 and 4 s).
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.Handshake().GetState(), CHandshake::Done);
    EXPECT_EQ(dialog.Handshake().RequestsQueued(), 3);
    EXPECT_EQ(m_link->GetHandshakeWindow(), 0u);
    // The tester answers the five keep-alive lines, which makes it ready.
    EXPECT_TRUE(WaitUntil([&] { return m_link->IsReady() != 0; }));
    EXPECT_TRUE(m_link->IsConnected());
}
#endif

}  // namespace
}  // namespace xdsl::test
