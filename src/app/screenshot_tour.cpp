// xdsltm_screenshots OUTDIR: starts the program's windows under a display, brings them into the
// main states one after another and saves each as it is on screen (main_frame.png,
// port_dialog.png, modem_init.png, about.png; with a tester on the first port of
// XDSLTM_EXTRA_PORTS also physical_info.png and channel_bits.png, live). Needs a real display
// such as Xvfb: the offscreen platform has no screen contents to grab.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/modem_init_dlg.h"
#include "app/port_select_dlg.h"
#include "app/test_manager_app.h"
#include "link/link_manager.h"
#include "views/form_channel_bit.h"

namespace {

// Lets the windows paint and settle.
void Settle(int milliseconds = 400) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, for at most `milliseconds`.
template <typename Done>
bool SettleUntil(Done done, int milliseconds) {
    for (int waited = 0; !done() && waited < milliseconds; waited += 100) {
        Settle(100);
    }
    return done();
}

bool SaveFrameArea(QWidget* frame, const QString& path) {
    QPixmap shot = frame->screen()->grabWindow(0, frame->x(), frame->y(), frame->width(), frame->height());
    bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Grabs the screen while the modal dialog that `trigger` opens is up, then closes it.
bool ShootModal(QWidget* frame, const QString& path, QAction* trigger) {
    bool ok = false;
    QTimer::singleShot(600, frame, [&] {
        ok = SaveFrameArea(frame, path);
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    trigger->trigger();
    return ok;
}

constexpr QSize kLiveViewSize(1280, 860);
constexpr int kFirstListedTone = 30;

// Connects to the tester through the port dialog and the handshake, then shows each live view
// after its second poll, so that the values on screen are the tester's.
bool ShootLiveViews(xdsl::CMainFrame* frame, const QDir& out, const QString& tester) {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<xdsl::CPortSelectDlg*>(QApplication::activeModalWidget())) {
            answer.stop();
            dialog->PortField()->setEditText(tester);
            dialog->accept();
        }
    });
    answer.start(50);
    frame->Action(xdsl::kCmdConnect)->trigger();
    xdsl::CLinkManager* link = xdsl::CLinkManager::Instance();
    if (!SettleUntil([link] { return link->IsReady() != 0; }, 15000)) {
        std::printf("FAILED the tester on %s never became ready\n", qPrintable(tester));
        return false;
    }
    frame->UpdateCommandUi();
    // The views' templates want more room than the small screen gives: the window is rendered at
    // a common desktop size instead of grabbed from the screen.
    QRect screenArea = frame->geometry();
    frame->setGeometry(QRect(screenArea.topLeft(), kLiveViewSize));
    bool ok = true;
    for (auto [command, name] : {std::pair{xdsl::kCmdPhysicalInfo, "physical_info.png"},
                                 std::pair{xdsl::kCmdChannelBits, "channel_bits.png"}}) {
        frame->Action(command)->trigger();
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
    }
    frame->Action(xdsl::kCmdDisconnect)->trigger();
    frame->setGeometry(screenArea);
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
    // Without a window manager "maximised" means nothing: fill the screen by hand.
    frame->setGeometry(frame->screen()->availableGeometry());
    Settle();

    bool ok = SaveFrameArea(frame, out.filePath("main_frame.png"));
    ok = ShootModal(frame, out.filePath("port_dialog.png"), frame->Action(xdsl::kCmdConnect)) && ok;
    {
        xdsl::CModemInitDlg modemInit(frame);
        modemInit.open();
        Settle();
        ok = SaveFrameArea(frame, out.filePath("modem_init.png")) && ok;
    }
    ok = ShootModal(frame, out.filePath("about.png"), frame->Action(xdsl::kCmdAppAbout)) && ok;
    QString tester = qEnvironmentVariable("XDSLTM_EXTRA_PORTS").section(':', 0, 0);
    if (!tester.isEmpty()) {
        ok = ShootLiveViews(frame, out, tester) && ok;
    }
    app.ExitInstance();
    return ok ? 0 : 1;
}
