// The File read dialog: its template and opening, the save dialog it asks, the enable states and
// timers as an upload goes, "read" without a file, the time-out on manual timers, a write failure
// shown in a message box, the cancel endings, and whole uploads from the simulated tester over a
// pseudo-terminal checked byte for byte against the expected record file.
#include "browser/upload_record_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "app/gui_helpers.h"
#include "app/ui_bridge.h"
#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/link_threads.h"
#include "platform/message_box.h"
#include "platform/program_title.h"
#include "platform/window_registry.h"
#include "records/record_folder.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "support/fake_frame_services.h"
#include "support/golden_records.h"
#include "support/link_state_seam.h"
#include "support/manual_clock.h"
#include "support/manual_timers.h"
#include "support/private_user_folders.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A record frame whose status field names it, so that the file shows which frame went where.
Bytes RecordFrame(const std::string& status) {
    Bytes frame(kRecordFrameLength, 0);
    frame[0] = 0x7E;
    frame[1] = 0x10;
    frame[2] = 0x02;
    std::fill(frame.begin() + 6, frame.begin() + 180, ' ');
    std::copy(status.begin(), status.end(), frame.begin() + 6);
    frame.back() = 0x3E;
    return frame;
}

class UploadRecordDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        AttachUiToQt();
        ResetLink();
        test::SetLinkReady(1);
    }
    void TearDown() override {
        m_dialog.reset();
        DetachUiFromQt();
        ResetLink();
    }
    void ResetLink() {
        m_link.Disconnect();
        test::SetLinkConnected(0);
        test::SetLinkReady(0);
        m_link.ClearSendQueue();
        m_link.SetDataWindow(0);
    }

    // Opens the dialog as the File read command does; its save dialog answers with the paths
    // given to Answer, in turn, and with a cancel when none is left.
    void Open() {
        m_dialog = std::make_unique<CUploadRecordDlg>(m_context, nullptr, [this](QWidget* owner, const QString& name) {
            EXPECT_EQ(owner, m_dialog.get());
            m_proposed.push_back(name);
            QString answer;
            if (!m_answers.empty()) {
                answer = QString::fromStdString(m_answers.front());
                m_answers.pop_front();
            }
            return answer;
        });
        m_dialog->show();
    }
    // "path.." answered with `path` (empty: cancelled).
    void ChooseFile(const std::string& path) {
        m_answers.push_back(path);
        m_dialog->PathButton()->click();
    }
    // A frame as RouteFrame sends it.
    void Frame(const Bytes& frame) { SendLinkFrame(m_dialog->Window(), frame); }
    std::string StatusOf(const std::string& path, int record) {
        return CRecordReader(path, record).PhysicalPageTexts()[0];
    }

    struct Shown {
        bool read, path, close;
        const char* status;
        int progress;  // 0: reset, shown empty
        int timers;    // how many of timers 1 and 2 run
    };
    void ExpectShown(const Shown& shown, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(m_dialog->ReadButton()->isEnabled(), shown.read);
        EXPECT_EQ(m_dialog->PathButton()->isEnabled(), shown.path);
        EXPECT_EQ(m_dialog->CloseButton()->isEnabled(), shown.close);
        EXPECT_EQ(m_dialog->StatusLine()->text(), shown.status);
        EXPECT_EQ(m_dialog->ProgressBar()->value(),
                  shown.progress == 0 ? m_dialog->ProgressBar()->minimum() - 1 : shown.progress);
        EXPECT_EQ(m_timers.ActiveCount(), shown.timers);
    }

    CLinkManager& m_link = *CLinkManager::Instance();
    CTempFolder m_folder;
    std::string m_path = m_folder.File("up.dsl");
    CFakeFrameServices m_frame;
    CManualTimers m_timers;
    ViewContext m_context{m_frame, m_timers};
    std::deque<std::string> m_answers;
    std::vector<QString> m_proposed;
    std::unique_ptr<CUploadRecordDlg> m_dialog;
};

TEST_F(UploadRecordDlgTest, OpeningClosesTheActiveChildTakesTheDataWindowAndShowsTheTemplate) {
    const uint8_t stale[] = {'x', '\n'};
    m_link.QueueSend(stale, 2);
    Open();
    EXPECT_EQ(m_frame.ClosedChildren(), 1);
    EXPECT_NE(m_dialog->Window(), 0u);
    EXPECT_EQ(m_link.GetDataWindow(), m_dialog->Window());
    EXPECT_EQ(m_link.SendQueueCount(), 0u);

    EXPECT_EQ(m_dialog->windowTitle(), "File read");
    EXPECT_TRUE(m_dialog->isModal());
    const struct {
        int id;
        const char* label;
    } controls[] = {{1019, "read"}, {1043, "path.."}, {1042, "close"}};
    for (const auto& control : controls) {
        auto* button = qobject_cast<QPushButton*>(m_dialog->Control(control.id));
        ASSERT_NE(button, nullptr) << control.id;
        EXPECT_EQ(button->text(), control.label);
    }
    EXPECT_EQ(m_dialog->Control(1095), m_dialog->StatusLine());
    EXPECT_EQ(m_dialog->Control(1041), m_dialog->ProgressBar());
    EXPECT_EQ(m_dialog->ProgressBar()->minimum(), 1);
    EXPECT_EQ(m_dialog->ProgressBar()->maximum(), 50);
    ExpectShown({false, true, true, "", 0, 0}, "opened");
    // Every control lies inside the dialog.
    for (QWidget* control : m_dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(m_dialog->rect().contains(control->geometry())) << control->metaObject()->className();
    }
}

TEST(UploadRecordDlgNameTest, ProposedNameIsTheLocalTimeWithoutLeadingZeros) {
    const struct {
        QDateTime local;
        const char* name;
    } cases[] = {
        {QDateTime(QDate(2010, 1, 27), QTime(9, 5, 3)), "DSL2010-1-27_9-5-3"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "DSL2024-12-31_23-59-59"},
        {QDateTime(QDate(2025, 10, 1), QTime(0, 0, 0)), "DSL2025-10-1_0-0-0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUploadRecordDlg::ProposedFileName(c.local), c.name);
    }
}

// The real save dialog: the proposed name, the suffix it adds, the one filter, and an existing
// file taken without a question.
TEST_F(UploadRecordDlgTest, SaveDialogProposesTheNameAddsTheSuffixAndAsksNothingBeforeOverwriting) {
    const QString folder = QString::fromStdString(m_folder.Path());
    QString proposedShown;
    QStringList filters;
    {
        CModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->defaultSuffix(), "dsl");
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            filters = dialog->nameFilters();
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                proposedShown = edit->text();
            }
            dialog->setDirectory(folder);
            dialog->selectFile("DSL2010-1-27_9-5-3");
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(CUploadRecordDlg::AskForRecordFile(nullptr, "DSL2010-1-27_9-5-3"),
                  folder + "/DSL2010-1-27_9-5-3.dsl");
    }
    EXPECT_EQ(proposedShown, "DSL2010-1-27_9-5-3");
    EXPECT_EQ(filters, QStringList{"(*.dsl)"});

    CTempFolder::Write(m_path, "old");
    {
        // Typed into the name box, as a user does: selectFile() leaves the box alone while it has
        // the focus, which it may or may not have by now.
        CModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_NE(edit, nullptr);
            if (edit != nullptr) {
                edit->setText(QString::fromStdString(m_path));
            }
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(CUploadRecordDlg::AskForRecordFile(nullptr, "DSL2010-1-27_9-5-3"), QString::fromStdString(m_path));
    }
    {
        CModalAnswer<QFileDialog> answer([](QFileDialog* dialog) { dialog->reject(); });
        EXPECT_EQ(CUploadRecordDlg::AskForRecordFile(nullptr, "x"), QString());
    }
    EXPECT_EQ(CTempFolder::Read(m_path), "old");
}

TEST_F(UploadRecordDlgTest, EnableStatesAndTimersFollowTheUploadAndASecondOne) {
    Open();
    const QDateTime before = QDateTime::currentDateTime();
    ChooseFile(m_path);
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(m_proposed.size(), 1u);
    EXPECT_TRUE(m_proposed[0] == CUploadRecordDlg::ProposedFileName(before) ||
                m_proposed[0] == CUploadRecordDlg::ProposedFileName(after))
        << m_proposed[0].toStdString();
    EXPECT_EQ(m_dialog->FileLine()->toolTip(), QString::fromStdString(m_path));
    ExpectShown({true, true, true, "", 0, 0}, "file chosen");

    m_dialog->ReadButton()->click();
    ExpectShown({true, true, false, "", 0, 2}, "read");
    // No request at the click; timer 1 asks every 3 s until the first frame.
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    m_timers.Advance(3000ms);
    m_timers.Advance(3000ms);
    EXPECT_EQ(m_link.SendQueueCount(), 2u);
    EXPECT_EQ(m_dialog->Upload().RequestsQueued(), 2);

    QSettings().remove(kLastUploadFolderSetting);
    Frame(RecordFrame("first"));
    ExpectShown({false, false, false, "Wait...", 1, 1}, "record 1");
    // The record browser opens at the folder the records went into.
    EXPECT_EQ(QSettings().value(kLastUploadFolderSetting).toString().toStdString(), m_folder.Path());
    for (int record = 2; record < kRecordCount; ++record) {
        Frame(RecordFrame("r" + std::to_string(record)));
    }
    ExpectShown({false, false, false, "Wait...", 49, 1}, "record 49");
    Frame(RecordFrame("last"));
    ExpectShown({false, true, true, "Upload record succeeded ", 0, 0}, "record 50");
    EXPECT_EQ(m_dialog->Upload().RequestsQueued(), 51);
    EXPECT_EQ(StatusOf(m_path, 1), "first");
    EXPECT_EQ(StatusOf(m_path, 50), "last");
    // The line goes on naming the file the records went into.
    EXPECT_EQ(m_dialog->FileLine()->toolTip(), QString::fromStdString(m_path));

    // A second upload in the same dialog: a new file, from record 1.
    const std::string second = m_folder.File("second.dsl");
    ChooseFile(second);
    ExpectShown({true, true, true, "Upload record succeeded ", 0, 0}, "second file");
    m_dialog->ReadButton()->click();
    m_timers.Advance(3000ms);
    EXPECT_EQ(m_dialog->Upload().Request()[3], 1);
    Frame(RecordFrame("again"));
    EXPECT_EQ(StatusOf(second, 1), "again");
    EXPECT_EQ(StatusOf(m_path, 1), "first");
}

TEST_F(UploadRecordDlgTest, ReadDoesNothingBeforeAFileIsChosenOrAfterTheChoiceIsCancelled) {
    Open();
    m_dialog->ReadButton()->click();  // disabled after opening
    ExpectShown({false, true, true, "", 0, 0}, "opened");

    ChooseFile(m_path);
    ChooseFile("");  // "path.." again, cancelled: no file, "read" left as it was
    EXPECT_EQ(m_dialog->FileLine()->text(), "");
    ASSERT_TRUE(m_dialog->ReadButton()->isEnabled());
    m_dialog->ReadButton()->click();
    ExpectShown({true, true, true, "", 0, 0}, "read without a file");
    m_timers.Advance(10000ms);
    EXPECT_EQ(m_link.SendQueueCount(), 0u);
    Frame(RecordFrame("stray"));
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
}

TEST_F(UploadRecordDlgTest, TimeOutKeepsTheDialogOpenAndSaysWhichRecordDidNotComeAndWhatIsKept) {
    Open();
    ChooseFile(m_path);
    m_dialog->ReadButton()->click();
    Frame(RecordFrame("one"));
    Frame(RecordFrame("two"));
    EXPECT_EQ(m_dialog->CountLine()->text(), "Record 2 of 50");
    m_timers.Advance(179999ms);
    ASSERT_EQ(m_dialog->Upload().GetState(), CRecordUpload::Receiving);
    CMessageBoxAnswer box(QMessageBox::Ok);
    m_timers.Advance(1ms);
    ExpectShown({false, true, true, "Upload record failed ", 2, 0}, "timed out");
    ASSERT_TRUE(WaitUntil([&] { return box.Seen().shown; }, 5s));
    EXPECT_EQ(box.Seen().owner, m_dialog.get());
    EXPECT_EQ(box.Seen().caption, kAppName);
    EXPECT_EQ(box.Seen().text, QString::fromStdString("No answer from the tester for record 3 within 180 s. "
                                                      "Records 1 to 2 are kept in " +
                                                      m_path + "."));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->Upload().RequestsQueued(), 2);  // record 3 was asked for once, without retry
    EXPECT_EQ(StatusOf(m_path, 2), "two");
    EXPECT_EQ(CTempFolder::Read(m_path).find("[Rec 3]"), std::string::npos);
    // With the upload over, Esc closes without a question.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &press);
    EXPECT_FALSE(m_dialog->isVisible());
}

// A file-size limit stands in for a full disk: record 3 no longer fits.
TEST_F(UploadRecordDlgTest, WriteFailureStopsTheUploadAndAMessageBoxNamesTheFileAndTheReason) {
    Open();
    ChooseFile(m_path);
    m_dialog->ReadButton()->click();
    Frame(RecordFrame("one"));
    Frame(RecordFrame("two"));
    const std::string kept = CTempFolder::Read(m_path);
    const size_t queued = m_link.SendQueueCount();

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = kept.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Frame(RecordFrame("three"));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    // The bar stays where the upload stopped; the box comes once the frame's handler has returned.
    ExpectShown({false, true, true, "Upload record failed ", 2, 0}, "failed");
    CMessageBoxAnswer box(QMessageBox::Ok);
    ASSERT_TRUE(WaitUntil([&] { return box.Seen().shown; }, 5s));
    EXPECT_EQ(box.Seen().caption, kAppName);
    EXPECT_EQ(box.Seen().owner, m_dialog.get());
    EXPECT_EQ(box.Seen().text,
              QString::fromStdString("Upload record failed \nRecord 3 could not be written to " + m_path +
                                     ": File too large\nRecords 1 to 2 are kept in the file."));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_link.SendQueueCount(), queued);  // nothing more asked for
    Frame(RecordFrame("four"));
    EXPECT_EQ(CTempFolder::Read(m_path), kept);
    RunEvents(100ms);
    EXPECT_EQ(m_dialog->Upload().GetState(), CRecordUpload::Failed);
}

// While an upload runs, Esc and the close box ask first: No goes on, Yes stops it and ends the
// dialog as cancel. Before "read" they end it at once.
TEST_F(UploadRecordDlgTest, EscapeAndTheCloseBoxAskDuringAnUploadAndEndItAsCancel) {
    const struct {
        const char* how;
        std::function<void(QDialog*)> end;
    } endings[] = {
        {"Escape",
         [](QDialog* dialog) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(dialog, &press);
         }},
        {"close box", [](QDialog* dialog) { dialog->close(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        Open();
        ending.end(m_dialog.get());  // nothing running: no question
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);

        Open();
        ChooseFile(m_path);
        m_dialog->ReadButton()->click();
        Frame(RecordFrame("kept"));
        {
            CMessageBoxAnswer no(QMessageBox::No);
            ending.end(m_dialog.get());
            ASSERT_TRUE(no.Seen().shown);
            EXPECT_EQ(no.Seen().text, QString::fromStdString("Stop the upload? Record 1 is kept in " + m_path + "."));
            EXPECT_EQ(no.Seen().owner, m_dialog.get());
        }
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_TRUE(m_dialog->Upload().Running());
        Frame(RecordFrame("goes on"));
        EXPECT_EQ(m_dialog->Upload().RecordsWritten(), 2);
        EXPECT_EQ(m_dialog->CountLine()->text(), "Record 2 of 50");

        const WindowHandle window = m_dialog->Window();
        {
            CMessageBoxAnswer yes(QMessageBox::Yes);
            ending.end(m_dialog.get());
            ASSERT_TRUE(yes.Seen().shown);
            EXPECT_EQ(yes.Seen().text,
                      QString::fromStdString("Stop the upload? Records 1 to 2 are kept in " + m_path + "."));
        }
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        EXPECT_EQ(m_timers.ActiveCount(), 0);
        EXPECT_FALSE(m_link.LossShownByDataWindow());
        // The link still names the dialog; what comes for it now is dropped.
        EXPECT_EQ(m_link.GetDataWindow(), window);
        const Bytes late = RecordFrame("late");
        SendLinkFrame(window, late);
        EXPECT_EQ(m_dialog->Upload().RecordsWritten(), 2);
        EXPECT_EQ(StatusOf(m_path, 1), "kept");
        m_dialog.reset();
        unlink(m_path.c_str());
    }
}

// The dialog against the simulated tester through the real link threads, on a manual clock that
// drives the send thread in step with the dialog's manual timers.
class UploadRecordDlgSimTest : public UploadRecordDlgTest {
  protected:
    void SetUp() override {
        UploadRecordDlgTest::SetUp();
        test::SetLinkReady(0);
        SetLinkClock(&m_clock);
    }
    void TearDown() override {
        m_dialog.reset();
        m_link.Disconnect();
        DetachUiFromQt();
        m_link.StopAllThreads(5s);
        SetLinkClock(nullptr);
        ResetLink();
    }

    // Connects and waits until the tester's answer to the keep-alive line marks it ready.
    bool Connect(const CSimProcess& sim) {
        if (!sim.Ok() || !StartLinkThreads() || !OpenLinkPort(sim.Device())) {
            return false;
        }
        const std::string line = KeepAliveLine();
        m_link.QueueSend(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
        for (int step = 0; step < 10 && !m_link.IsReady(); ++step) {
            StepSendThread();
            WaitUntil([&] { return m_link.IsReady() != 0; }, 500ms);
        }
        return m_link.IsReady() != 0;
    }

    int Written() const { return m_dialog ? m_dialog->Upload().RecordsWritten() : 0; }

    // One cycle of the send thread: 500 ms of the manual clock once it sleeps on it, then, if a
    // block was waiting, until it has gone to the port (or its answer has been written already).
    bool StepSendThread() {
        const size_t queued = m_link.SendQueueCount();
        const int written = Written();
        m_clock.WaitForSleepers(1, 1s);
        m_clock.Advance(500ms);
        if (queued > 0) {
            WaitUntil([&] { return m_link.SendQueueCount() < queued || Written() != written; }, 5s);
        }
        return queued > 0;
    }

    // Steps the dialog's timers and the send thread together until the upload has finished;
    // after a request has gone out it waits (in real time, the clocks standing still) for the
    // record it brings, so that a slow machine cannot make timer 1 ask twice.
    void RunUpload() {
        for (int step = 0; step < 400 && !m_dialog->Upload().Finished(); ++step) {
            m_timers.Advance(500ms);
            const int written = Written();
            if (StepSendThread()) {
                WaitUntil([&] { return Written() != written || m_dialog->Upload().Finished(); }, 20s);
            }
        }
    }

    CManualClock m_clock;
};

TEST_F(UploadRecordDlgSimTest, FullUploadGivesTheExpectedFileByteForByte) {
    CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    Open();
    ChooseFile(m_path);
    m_dialog->ReadButton()->click();
    RunUpload();
    ExpectShown({false, true, true, "Upload record succeeded ", 0, 0}, "done");
    EXPECT_EQ(m_dialog->Upload().RequestsQueued(), 50);
    EXPECT_TRUE(SameBytes(CTempFolder::Read(m_path), GoldenRecords()));
}

TEST_F(UploadRecordDlgSimTest, NewFileChosenWhileWaitingGetsTheUploadFromRecordOne) {
    CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    Open();
    const std::string second = m_folder.File("second.dsl");
    ChooseFile(m_path);
    m_dialog->ReadButton()->click();
    m_timers.Advance(3000ms);  // timer 1 queues the request for record 1
    ASSERT_EQ(m_link.SendQueueCount(), 1u);
    ChooseFile(second);
    ExpectShown({true, true, false, "", 0, 2}, "new file while waiting");
    RunUpload();
    EXPECT_EQ(m_dialog->Upload().GetState(), CRecordUpload::Done);
    EXPECT_EQ(access(m_path.c_str(), F_OK), -1);
    EXPECT_TRUE(SameBytes(CTempFolder::Read(second), GoldenRecords()));
}

// The tester unplugged mid-upload: the upload ends at once, long before timer 2 (which never
// moves here), with one box naming the file and the whole records it holds; the serial port's
// own box stays away.
TEST_F(UploadRecordDlgSimTest, LostTesterEndsTheUploadAtOnceWithOneBoxNamingWhatIsKept) {
    CSimProcess sim({"--seed", "1"});
    ASSERT_TRUE(Connect(sim));
    auto portBoxes = std::make_shared<int>(0);
    SetErrorBoxHandler([portBoxes](const std::string&, const std::string&) { ++*portBoxes; });
    Open();
    ChooseFile(m_path);
    m_dialog->ReadButton()->click();
    for (int step = 0; step < 100 && Written() < 3; ++step) {
        m_timers.Advance(500ms);
        StepSendThread();
        WaitUntil([&] { return Written() >= 3; }, 500ms);
    }
    ASSERT_GE(Written(), 3);
    EXPECT_TRUE(m_link.LossShownByDataWindow());

    CMessageBoxAnswer box(QMessageBox::Ok);
    sim.Stop();
    ASSERT_TRUE(WaitUntil([&] { return m_dialog->Upload().GetState() == CRecordUpload::LinkLost; }, 10s));
    const int kept = Written();
    ExpectShown({false, true, true, "Upload record failed ", kept, 0}, "lost");
    EXPECT_FALSE(m_link.LossShownByDataWindow());
    ASSERT_TRUE(WaitUntil([&] { return box.Seen().shown; }, 5s));
    EXPECT_EQ(box.Seen().owner, m_dialog.get());
    EXPECT_EQ(box.Seen().text,
              QString::fromStdString("The tester was lost after record " + std::to_string(kept) + ". Records 1 to " +
                                     std::to_string(kept) + " are kept in " + m_path + "."));
    EXPECT_TRUE(m_dialog->isVisible());
    RunEvents(200ms);
    EXPECT_EQ(*portBoxes, 0);
    // The file holds exactly the first `kept` records of a whole upload, each complete.
    EXPECT_TRUE(SameBytes(CTempFolder::Read(m_path), GoldenSections(1, kept)));
}

}  // namespace
}  // namespace xdsl::test

// One QApplication on the offscreen platform for the dialog's tests.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    xdsl::test::CPrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
