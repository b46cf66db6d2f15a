// xdsltm_screenshots OUTDIR: starts the program's windows under a display, brings them into the
// main states one after another and saves each as it is on screen, window decorations included:
// main_frame.png, port_dialog.png, port_list.png (the list open, with a USB adapter),
// port_long_path.png (a long by-id path preselected, shown whole),
// modem_init.png, connected.png (tester ready, with the link pane), the live views
// physical_info.png and channel_bits.png (and channel_bits_large.png in a larger window,
// channel_bits_reference.png with a held reference and the chart's cursor), the
// settings view settings.png (and settings_reading.png before the tester's settings came),
// upload.png (File read part way through the records), physical_info_old.png (the view's values
// after Disconnect), the record browser's two pages record_physical.png and record_channel.png
// (on a copy of an uploaded record file), its comparison page record_compare.png (two records,
// the cursor on the chart), its print range dialog print_range.png, the History
// view history.png (a line that drops), the qualification shots physical_info_qualified.png (the
// live view judged by an example profile) and profile_editor.png, about.png and exit_question.png
// (scripts/screenshots.sh adds the report pages). Needs a real display
// such as Xvfb (the offscreen platform has no screen contents to grab) and, for the connected
// shots, the simulated tester's port as the first entry of XDSLTM_EXTRA_PORTS and one whose line
// cycles as the second.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/modem_init_dlg.h"
#include "app/port_select_dlg.h"
#include "app/profile_editor_dlg.h"
#include "app/test_manager_app.h"
#include "browser/form_record.h"
#include "browser/page_record_channel.h"
#include "browser/page_record_compare.h"
#include "browser/upload_record_dlg.h"
#include "link/link_manager.h"
#include "platform/port_list.h"
#include "printer/print_range_dlg.h"
#include "ui/active_profile.h"
#include "ui/bit_chart.h"
#include "views/form_channel_bit.h"
#include "views/form_history.h"
#include "views/history_chart.h"

namespace {

// Lets the windows paint and settle.
void Settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The screen area of the frame with its window-manager decoration.
bool SaveFrameArea(QWidget* frame, const QString& path) {
    QRect area = frame->frameGeometry();
    QPixmap shot = frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Grabs the screen while the modal widget that `trigger` opens is up, then answers it.
bool ShootModal(
    QWidget* frame, const QString& path, const std::function<void()>& trigger,
    const std::function<void(QWidget*)>& answer = [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    }) {
    bool ok = false;
    QTimer::singleShot(800, frame, [&] {
        ok = SaveFrameArea(frame, path);
        answer(QApplication::activeModalWidget());
    });
    trigger();
    return ok;
}

// A sysfs tree with one USB adapter and one on-board port, for the open port list.
QString FakeSysfs(const QTemporaryDir& folder) {
    QDir root(folder.path());
    root.mkpath("devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0");
    root.mkpath("devices/pnp0/00:01");
    root.mkpath("class/tty/ttyUSB0");
    root.mkpath("class/tty/ttyS0");
    auto write = [&](const QString& file, const QByteArray& text) {
        QFile f(root.filePath(file));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(text);
        }
    };
    write("devices/pci0/usb1/1-2/idVendor", "0403\n");
    write("devices/pci0/usb1/1-2/manufacturer", "FTDI\n");
    write("devices/pci0/usb1/1-2/product", "FT232R USB UART\n");
    write("class/tty/ttyS0/type", "4\n");
    QFile::link(root.filePath("devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0"), root.filePath("class/tty/ttyUSB0/device"));
    QFile::link(root.filePath("devices/pnp0/00:01"), root.filePath("class/tty/ttyS0/device"));
    return folder.path();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs) {
        Settle(20);
    }
    return done();
}

constexpr QSize kLiveViewSize(1280, 860);
constexpr QSize kLargeViewSize(1800, 1080);
constexpr int kFirstListedTone = 30;
// The tone the bit charts' cursor is shown on: in the loaded band.
constexpr int kCursorTone = 96;

// Shows each live view after its second poll, and the settings view with the tester's settings.
bool ShootLiveViews(xdsl::CMainFrame* frame, const QDir& out) {
    // The views' templates want more room than the small screen gives: the window is rendered at
    // a common desktop size instead of grabbed from the screen.
    QRect screenArea = frame->geometry();
    frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
    bool ok = true;
    for (auto [command, name] :
         {std::pair{xdsl::kCmdPhysicalInfo, "physical_info.png"}, std::pair{xdsl::kCmdChannelBits, "channel_bits.png"},
          std::pair{xdsl::kCmdSet, "settings.png"}}) {
        frame->Action(command)->trigger();
        // The settings form before the tester's settings arrive: Set disabled, the status line.
        if (command == xdsl::kCmdSet) {
            Settle(300);
            QString path = out.filePath(QStringLiteral("settings_reading.png"));
            bool saved = frame->grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            ok = saved && ok;
        }
        Settle(3500);
        // The first tones carry no bits: show the list where the loaded band begins.
        if (auto* bits = qobject_cast<xdsl::CFormChannelBit*>(frame->ActiveChild()->widget())) {
            bits->List()->scrollToItem(bits->List()->item(kFirstListedTone, 0), QAbstractItemView::PositionAtTop);
        }
        Settle(3400);
        QString path = out.filePath(QString::fromLatin1(name));
        bool saved = frame->grab().save(path);
        std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
        ok = saved && ok;
        // The same view judged by an example qualification profile.
        if (command == xdsl::kCmdPhysicalInfo) {
            xdsl::CActiveProfile::Instance().Choose(QStringLiteral(XDSLTM_EXAMPLE_PROFILE));
            Settle(3400);
            path = out.filePath(QStringLiteral("physical_info_qualified.png"));
            saved = xdsl::CActiveProfile::Instance().Profile() != nullptr && frame->grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            ok = saved && ok;
            xdsl::CActiveProfile::Instance().Choose(QString());
        }
        // The chart grows with its window: the same view in a larger one.
        if (command == xdsl::kCmdChannelBits) {
            frame->setGeometry(QRect(screenArea.topLeft(), kLargeViewSize));
            Settle(600);
            path = out.filePath(QStringLiteral("channel_bits_large.png"));
            saved = frame->grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            ok = saved && ok;
            frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
            Settle(300);
            // The table held as the reference, the next poll over it, and the cursor on a tone.
            if (auto* bits = qobject_cast<xdsl::CFormChannelBit*>(frame->ActiveChild()->widget())) {
                bits->HoldButton()->click();
                Settle(3400);
                bits->Chart()->SetCursorTone(kCursorTone);
                Settle(300);
                path = out.filePath(QStringLiteral("channel_bits_reference.png"));
                saved = frame->grab().save(path);
                std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
                ok = saved && ok;
                bits->ClearButton()->click();
            }
        }
    }
    frame->setGeometry(screenArea);
    return ok;
}

// Answers File read's save dialog, when it is the modal window, with the proposed name in `folder`.
bool AcceptSaveDialogIn(QWidget* modal, const QString& folder) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    if (files == nullptr) {
        return false;
    }
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    files->selectFile(QDir(folder).filePath(name ? name->text() : QStringLiteral("records")));
    static_cast<QDialog*>(files)->accept();
    return true;
}

constexpr int kShownRecords = 23;

// Runs File read into a file of a fresh folder under the name the save dialog proposes, and shoots
// the dialog once the progress bar has passed record kShownRecords.
bool ShootUpload(xdsl::CMainFrame* frame, const QDir& out) {
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("records-XXXXXX")));
    bool ok = false;
    int stage = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (AcceptSaveDialogIn(modal, folder.path())) {
            return;
        }
        auto* upload = qobject_cast<xdsl::CUploadRecordDlg*>(modal);
        if (upload == nullptr) {
            return;
        }
        if (stage == 0) {
            // "path.." opens a modal loop of its own: click it after this tick.
            stage = 1;
            QTimer::singleShot(0, upload->PathButton(), &QPushButton::click);
        } else if (stage == 1 && upload->ReadButton()->isEnabled()) {
            stage = 2;
            upload->ReadButton()->click();
        } else if (stage == 2 && upload->ProgressBar()->value() >= kShownRecords) {
            stage = 3;
            ok = SaveFrameArea(frame, out.filePath("upload.png"));
            // Esc during an upload asks first; the question is answered on a later tick.
            QTimer::singleShot(0, upload, &QDialog::reject);
        }
    });
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (stage == 3 && question != nullptr) {
            driver.stop();
            question->button(QMessageBox::Yes)->click();
        }
    });
    driver.start(50);
    // Never wait for ever on a tester that does not answer.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        driver.stop();
        if (auto* upload = qobject_cast<xdsl::CUploadRecordDlg*>(QApplication::activeModalWidget())) {
            upload->done(QDialog::Rejected);
        }
    });
    giveUp.start(60000);
    frame->Action(xdsl::kCmdFileRead)->trigger();
    if (!ok) {
        std::printf("FAILED upload.png: the upload did not get to record %d\n", kShownRecords);
    }
    return ok;
}

// Opens File Browse on a folder of record files, opens the newest with a double-click and shows
// each page of one record.
// The profile editor on a copy of an example profile.
bool ShootQualification(xdsl::CMainFrame* frame, const QDir& out) {
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("xdsltm-XXXXXX")));
    QFile::copy(QStringLiteral(XDSLTM_EXAMPLE_PROFILE), work.filePath(QStringLiteral("adsl2plus-8m.json")));
    bool ok = ShootModal(frame, out.filePath("profile_editor.png"), [frame, &work] {
        xdsl::CProfileEditorDlg editor(work.path(), frame);
        editor.resize(900, 480);
        editor.exec();
    });
    return ok;
}

bool ShootRecordBrowser(xdsl::CMainFrame* frame, const QDir& out) {
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("xdsltm-XXXXXX")));
    QDir folder(work.path());
    folder.mkdir(QStringLiteral("Line tests"));
    folder.cd(QStringLiteral("Line tests"));
    const QDateTime uploaded(QDate(2010, 1, 27), QTime(9, 5, 3));
    const char* names[] = {"DSL2010-1-25_16-40-12.dsl", "DSL2010-1-26_11-2-48.dsl", "DSL2010-1-27_9-5-3.dsl"};
    for (int i = 0; i < 3; ++i) {
        QString path = folder.filePath(QString::fromLatin1(names[i]));
        QFile::copy(QStringLiteral(XDSLTM_SAMPLE_RECORDS), path);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(uploaded.addDays(i - 2), QFileDevice::FileModificationTime);
    }
    QRect screenArea = frame->geometry();
    frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
    frame->Action(xdsl::kCmdFileBrowse)->trigger();
    Settle();
    auto* browser = qobject_cast<xdsl::CFormRecord*>(frame->ActiveChild()->widget());
    bool ok = browser != nullptr;
    if (ok) {
        browser->ListFolder(folder.path().toStdString());
        QListWidget* list = browser->FileList();
        list->setCurrentRow(0);
        QPoint inside = list->visualItemRect(list->item(0)).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, inside, list->viewport()->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &click);
        browser->NextButton()->click();
        browser->NextButton()->click();
        for (auto [page, name] : {std::pair{0, "record_physical.png"}, std::pair{1, "record_channel.png"}}) {
            browser->Sheet()->setCurrentIndex(page);
            if (page == 1) {
                QTableWidget* tones = browser->ChannelPage()->List();
                tones->scrollToItem(tones->item(kFirstListedTone, 0), QAbstractItemView::PositionAtTop);
            }
            Settle();
            QString path = out.filePath(QString::fromLatin1(name));
            bool saved = frame->grab().save(path);
            std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
            ok = saved && ok;
        }
        // Record 3 against record 8 of the oldest file, with the cursor on a tone.
        browser->CompareWith(folder.filePath(QString::fromLatin1(names[0])).toStdString(), 8);
        browser->ComparePage()->Chart()->SetCursorTone(kCursorTone);
        Settle();
        QString path = out.filePath(QStringLiteral("record_compare.png"));
        bool saved = frame->grab().save(path);
        std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
        ok = saved && ok;
        browser->Sheet()->setCurrentIndex(0);
    }
    frame->setGeometry(screenArea);
    Settle();
    if (ok) {
        // "print" with a range of records typed in; the dialog is cancelled, nothing is printed.
        ok = ShootModal(frame, out.filePath("print_range.png"), [browser] {
            QTimer::singleShot(300, browser, [] {
                if (auto* range = qobject_cast<xdsl::CPrintRangeDlg*>(QApplication::activeModalWidget())) {
                    range->ChoiceButton(xdsl::PrintRecordRange)->click();
                    range->FromBox()->setText(QStringLiteral("3"));
                    range->ToBox()->setText(QStringLiteral("12"));
                }
            });
            browser->PrintButton()->click();
        });
    }
    return ok;
}

// Connects to `port` through the Connect command; true once the tester is ready.
bool ConnectTo(xdsl::CMainFrame* frame, const QString& port) {
    auto* answerPort = new QTimer(frame);
    QObject::connect(answerPort, &QTimer::timeout, [answerPort, port] {
        if (auto* dialog = qobject_cast<xdsl::CPortSelectDlg*>(QApplication::activeModalWidget())) {
            answerPort->deleteLater();
            dialog->PortField()->setEditText(port);
            dialog->accept();
        }
    });
    answerPort->start(20);
    frame->Action(xdsl::kCmdConnect)->trigger();
    xdsl::CLinkManager* link = xdsl::CLinkManager::Instance();
    bool ready = WaitUntil([&] { return link->IsReady(); }, 15000);
    if (!ready) {
        std::printf("FAILED the tester on %s never became ready\n", qPrintable(port));
    }
    return ready;
}

// The physical-layer view after Disconnect: its last values dimmed under the line with their time.
bool ShootOldValues(xdsl::CMainFrame* frame, const QDir& out) {
    QRect screenArea = frame->geometry();
    frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
    frame->Action(xdsl::kCmdPhysicalInfo)->trigger();
    Settle(3900);
    frame->Action(xdsl::kCmdDisconnect)->trigger();
    Settle(600);
    QString path = out.filePath(QStringLiteral("physical_info_old.png"));
    bool saved = frame->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    frame->setGeometry(screenArea);
    return saved;
}

// Connects to `port`, shoots the frame once the tester is ready, then the live views.
bool ShootConnected(xdsl::CMainFrame* frame, const QString& port, const QDir& out) {
    bool ready = ConnectTo(frame, port);
    // The link pane catches up with the link's state on the UI thread.
    Settle(600);
    bool ok = ready && SaveFrameArea(frame, out.filePath("connected.png"));
    ok = ready && ShootLiveViews(frame, out) && ok;
    ok = ready && ShootUpload(frame, out) && ok;
    ok = ready && ShootOldValues(frame, out) && ok;
    frame->Action(xdsl::kCmdDisconnect)->trigger();
    return ok;
}

// Starts a simulated tester of its own that hangs up `hangUpAfter` seconds after its start,
// connects to it, runs File read into a fresh folder and shoots the dialog with the box that says
// how many records the file holds once the tester has gone.
bool ShootLostUpload(xdsl::CMainFrame* frame, const QString& simulator, const QDir& out) {
    constexpr int kHangUpAfter = 14;
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("lost-XXXXXX")));
    const QString port = QDir(work.path()).filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_C3LT9NXQ-if00-port0"));
    QProcess sim;
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start(simulator,
              {QStringLiteral("--link"), port, QStringLiteral("--hangup-after"), QString::number(kHangUpAfter)});
    bool ok = WaitUntil([&] { return QFileInfo::exists(port); }, 5000) && ConnectTo(frame, port);
    int stage = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (AcceptSaveDialogIn(modal, work.path())) {
            return;
        }
        auto* upload = qobject_cast<xdsl::CUploadRecordDlg*>(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (upload != nullptr && stage == 0) {
            stage = 1;
            QTimer::singleShot(0, upload->PathButton(), &QPushButton::click);
        } else if (upload != nullptr && stage == 1 && upload->ReadButton()->isEnabled()) {
            stage = 2;
            upload->ReadButton()->click();
        } else if (box != nullptr && stage == 2) {
            stage = 3;
            Settle(300);
            ok = SaveFrameArea(frame, out.filePath("upload_lost.png")) && ok;
            box->button(QMessageBox::Ok)->click();
        } else if (upload != nullptr && stage == 3) {
            driver.stop();
            upload->done(QDialog::Rejected);
        }
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        driver.stop();
        if (auto* upload = qobject_cast<xdsl::CUploadRecordDlg*>(QApplication::activeModalWidget())) {
            upload->done(QDialog::Rejected);
        }
    });
    if (ok) {
        driver.start(50);
        giveUp.start(60000);
        frame->Action(xdsl::kCmdFileRead)->trigger();
    }
    if (stage != 3) {
        ok = false;
        std::printf("FAILED upload_lost.png: the upload did not end with the tester's loss\n");
    }
    sim.kill();
    sim.waitForFinished(2000);
    return ok;
}

constexpr size_t kHistorySamples = 24;  // two of the cycling line's drops, at a poll every 3 s
constexpr size_t kHoveredSample = 13;   // in showtime again after the first drop

// Connects to the tester whose line cycles, charts it live in the History view for a little over
// a minute and shoots the view with the values of one sample under the pointer.
bool ShootHistory(xdsl::CMainFrame* frame, const QString& port, const QDir& out) {
    bool ok = ConnectTo(frame, port);
    QRect screenArea = frame->geometry();
    frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
    frame->Action(xdsl::kCmdHistory)->trigger();
    auto* history = qobject_cast<xdsl::CFormHistory*>(frame->ActiveChild()->widget());
    ok = ok && history != nullptr;
    if (ok) {
        xdsl::CHistoryChart* chart = history->Chart();
        ok = WaitUntil([&] { return chart->Traces().Size() >= kHistorySamples; }, 120000);
        Settle(300);
        if (ok) {
            double t = static_cast<double>(chart->Traces().Times()[kHoveredSample]);
            chart->HoverAt(QPointF(chart->XOf(t), 90));
            Settle(300);
            QString path = out.filePath(QStringLiteral("history.png"));
            ok = frame->grab().save(path);
            std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
        } else {
            std::printf("FAILED history.png: only %zu samples came\n", chart->Traces().Size());
        }
    }
    frame->setGeometry(screenArea);
    frame->Action(xdsl::kCmdDisconnect)->trigger();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir lockFolder;
    xdsl::CTestManagerApp app;
    if (!app.InitInstance(lockFolder.path().toStdString())) {
        return 1;
    }
    xdsl::CMainFrame* frame = app.MainFrame();
    // Without a window manager "maximised" means nothing: then fill the screen by hand.
    Settle();
    if (!frame->isMaximized() || frame->frameGeometry() == frame->geometry()) {
        frame->setGeometry(frame->screen()->availableGeometry());
        Settle();
    }

    bool ok = SaveFrameArea(frame, out.filePath("main_frame.png"));
    ok = ShootModal(frame, out.filePath("port_dialog.png"), [frame] { frame->Action(xdsl::kCmdConnect)->trigger(); }) &&
         ok;
    {
        QTemporaryDir sysfs;
        xdsl::CPortSelectDlg ports(frame, FakeSysfs(sysfs).toStdString());
        ok = ShootModal(
                 frame, out.filePath("port_list.png"),
                 [&ports] {
                     // The long by-id entry shows elided in the field above the open list.
                     QTimer::singleShot(300, &ports, [&ports] {
                         ports.PortField()->setCurrentIndex(ports.PortField()->count() - 1);
                         ports.PortField()->showPopup();
                     });
                     ports.exec();
                 },
                 [&ports](QWidget*) {
                     ports.PortField()->hidePopup();
                     ports.reject();
                 }) &&
             ok;
    }
    {
        // A USB adapter named by its by-id path, first in the extra ports: preselected, the field
        // and the dialog grow so that the path shows whole.
        const QByteArray extraPorts = qgetenv(xdsl::kExtraPortsVariable);
        qputenv(xdsl::kExtraPortsVariable,
                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0:" + extraPorts);
        QTemporaryDir sysfs;
        xdsl::CPortSelectDlg ports(frame, FakeSysfs(sysfs).toStdString());
        qputenv(xdsl::kExtraPortsVariable, extraPorts);
        ok = ShootModal(frame, out.filePath("port_long_path.png"), [&ports] { ports.exec(); }) && ok;
    }
    {
        xdsl::CModemInitDlg modemInit(frame);
        modemInit.open();
        Settle(1500);
        ok = SaveFrameArea(frame, out.filePath("modem_init.png")) && ok;
    }
    QString tester = QString::fromLocal8Bit(qgetenv(xdsl::kExtraPortsVariable)).section(':', 0, 0);
    if (tester.isEmpty()) {
        std::printf("skipped connected.png: no simulated tester in %s\n", xdsl::kExtraPortsVariable);
    } else {
        ok = ShootConnected(frame, tester, out) && ok;
    }
    QString cyclingTester = QString::fromLocal8Bit(qgetenv(xdsl::kExtraPortsVariable)).section(':', 1, 1);
    if (cyclingTester.isEmpty()) {
        std::printf("skipped history.png: no second simulated tester in %s\n", xdsl::kExtraPortsVariable);
    } else {
        ok = ShootHistory(frame, cyclingTester, out) && ok;
    }
    const QString simulator = QString::fromLocal8Bit(qgetenv("XDSLTM_TOUR_SIM"));
    if (simulator.isEmpty()) {
        std::printf("skipped upload_lost.png: no simulated tester program in XDSLTM_TOUR_SIM\n");
    } else {
        ok = ShootLostUpload(frame, simulator, out) && ok;
    }
    ok = ShootRecordBrowser(frame, out) && ok;
    ok = ShootQualification(frame, out) && ok;
    ok = ShootModal(frame, out.filePath("about.png"), [frame] { frame->Action(xdsl::kCmdAppAbout)->trigger(); }) && ok;
    ok = ShootModal(
             frame, out.filePath("exit_question.png"), [frame] { frame->close(); },
             [](QWidget* modal) {
                 if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                     box->button(QMessageBox::No)->click();
                 }
             }) &&
         ok;
    app.ExitInstance();
    return ok ? 0 : 1;
}
