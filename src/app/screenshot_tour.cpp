// xdsltm_screenshots OUTDIR: starts the program's windows under a display, brings them into the
// main states one after another and saves each as it is on screen (main_frame.png,
// port_dialog.png, modem_init.png, about.png). Needs a real display such as Xvfb: the
// offscreen platform has no screen contents to grab.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/modem_init_dlg.h"
#include "app/test_manager_app.h"

namespace {

// Lets the windows paint and settle.
void Settle() {
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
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
    app.ExitInstance();
    return ok ? 0 : 1;
}
