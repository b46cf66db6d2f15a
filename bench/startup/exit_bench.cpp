// xdsltm_exit_bench [RUNS [CONNECTS [HOLD_MS]]]: runs the program's windows RUNS times (default 5),
// each in a fresh process on the offscreen platform, against one simulated tester at real line
// speed. Each run connects CONNECTS times (default 4) through the Connect command, waits until the
// tester is ready, keeps the link HOLD_MS (default 3000, plus up to 4 s more that varies from run
// to run, so that the exit meets the link threads at different points of their cycles) and
// disconnects, except after the last connect; then it closes the main frame and answers Yes.
// The runs take three modes in turn: "up" closes with the link up and the blank child window;
// "connecting" disconnects after the last connect too and closes the frame during one more
// Connect, while it waits before opening the port (the window manager's close box works then);
// "recording" opens the statistics view after the last connect and closes once the line history
// has committed its first samples, so that the history writer is in its commit cycle at the exit.
// Printed per run: the time from the answer Yes to the end of the process, then the median and
// maximum of each mode. Exits 1 when any run reaches 200 ms or a recording run 100 ms. With
// --once DEVICE CONNECTS HOLD_MS MODE it is one such run (prints "yes_ns=N" on standard output, N
// on the steady clock, which all processes share).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_ids.h"
#include "app/history_service.h"
#include "app/main_frame.h"
#include "app/port_select_dlg.h"
#include "app/test_manager_app.h"
#include "link/link_manager.h"
#include "support/child_process.h"
#include "support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kExitLimitMs = 200;
constexpr double kRecordingExitLimitMs = 100;

enum class Mode { Up, Connecting, Recording };
constexpr const char* kModeNames[] = {"up", "connecting", "recording"};
constexpr const char* kModeTexts[] = {"closed with the link up", "closed while connecting", "closed while recording"};

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double MsSince(long long startNs) {
    return static_cast<double>(NowNs() - startNs) / 1e6;
}

// Runs the event loop until `done` holds; false after `timeout`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// Calls `answer` with the next modal widget of type T once it is up.
template <typename T>
QTimer* AnswerModal(std::function<void(T*)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(widget);
        }
    });
    timer->start(5);
    return timer;
}

long long g_yesNs = 0;

int RunOnce(int argc, char** argv, const QString& device, int connects, int holdMs, Mode mode) {
    const bool duringConnect = mode == Mode::Connecting;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QTemporaryDir lockFolder;
    xdsl::CTestManagerApp app;
    if (!app.InitInstance(lockFolder.path().toStdString())) {
        return 1;
    }
    xdsl::CMainFrame* frame = app.MainFrame();
    xdsl::CLinkManager* link = xdsl::CLinkManager::Instance();
    bool ok = true;
    QTimer::singleShot(0, frame, [&] {
        for (int i = 0; i < connects && ok; ++i) {
            AnswerModal<xdsl::CPortSelectDlg>([&](xdsl::CPortSelectDlg* dialog) {
                dialog->PortField()->setEditText(device);
                dialog->accept();
            });
            frame->Action(xdsl::kCmdConnect)->trigger();
            ok = WaitUntil([&] { return link->IsReady() != 0; });
            if (ok && mode == Mode::Recording && i + 1 == connects) {
                // The statistics view records each refresh; the hold starts at the first commit.
                // Its command is enabled once the frame has seen the tester ready.
                QAction* physical = frame->Action(xdsl::kCmdPhysicalInfo);
                ok = WaitUntil([&] { return physical->isEnabled(); });
                physical->trigger();
                ok = WaitUntil([&] { return frame->History()->LiveRecording().recordingId != 0; });
            }
            WaitUntil([] { return false; }, holdMs);
            if (i + 1 < connects || duringConnect) {
                frame->Action(xdsl::kCmdDisconnect)->trigger();
            }
        }
        auto exit = [frame] {
            AnswerModal<QMessageBox>([](QMessageBox* box) {
                g_yesNs = NowNs();
                std::printf("yes_ns=%lld\n", g_yesNs);
                std::fflush(stdout);
                box->button(QMessageBox::Yes)->click();
            });
            frame->close();
        };
        if (!duringConnect) {
            exit();
            return;
        }
        AnswerModal<xdsl::CPortSelectDlg>([&, exit](xdsl::CPortSelectDlg* dialog) {
            dialog->PortField()->setEditText(device);
            dialog->accept();
            QTimer::singleShot(300, frame, exit);
        });
        frame->Action(xdsl::kCmdConnect)->trigger();
    });
    // From here on the same steps as the program's main.
    int result = application.exec();
    app.ExitInstance();
    if (!ok) {
        std::fprintf(stderr, "the tester did not become ready, or nothing was recorded\n");
        return 1;
    }
    return result;
}

// Starts this program with --once and measures from the answer Yes to the end of the process.
bool RunChild(const char* self, const std::string& device, int connects, int holdMs, Mode mode, double& exitMs) {
    xdsl::test::CChildProcess child(
        self, {"--once", device, std::to_string(connects), std::to_string(holdMs), kModeNames[static_cast<int>(mode)]});
    if (!child.ReadUntil(0, "\n", std::chrono::seconds(120))) {
        std::fprintf(stderr, "%s", child.Err().c_str());
        return false;
    }
    const int status = child.Wait(std::chrono::seconds(60));
    long long yesNs = 0;
    if (std::sscanf(child.Out().c_str(), "yes_ns=%lld", &yesNs) != 1) {
        return false;
    }
    exitMs = MsSince(yesNs);
    return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--once") {
        const std::string modeText = argv[5];
        Mode mode = modeText == "connecting" ? Mode::Connecting : modeText == "recording" ? Mode::Recording : Mode::Up;
        return RunOnce(argc, argv, QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])),
                       std::max(0, std::atoi(argv[4])), mode);
    }
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    int connects = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    int holdMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 3000;
    // The runs' settings and line history go to folders of their own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    // At real line speed, as the tester talks; started once, outside the measured processes.
    xdsl::test::CSimProcess sim({"--pace", "--line", "cycle"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "the simulated tester did not start\n");
        return 2;
    }
    std::vector<double> times[3];
    bool withinLimits = true;
    for (int i = 0; i < runs; ++i) {
        double exitMs = 0;
        int extraMs = (i * 1237) % 4000;
        Mode mode = static_cast<Mode>(i % 3);
        if (!RunChild(argv[0], sim.Device(), connects, holdMs + extraMs, mode, exitMs)) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 2;
        }
        std::printf("run %2d: %d connects, %s, answer Yes to end of process %6.1f ms\n", i + 1, connects,
                    kModeTexts[static_cast<int>(mode)], exitMs);
        std::fflush(stdout);
        times[static_cast<int>(mode)].push_back(exitMs);
        withinLimits = withinLimits && exitMs < (mode == Mode::Recording ? kRecordingExitLimitMs : kExitLimitMs);
    }
    for (int m = 0; m < 3; ++m) {
        std::vector<double>& t = times[m];
        if (t.empty()) {
            continue;
        }
        std::sort(t.begin(), t.end());
        std::printf("%s: answer Yes to end of process: median %.1f ms, max %.1f ms (limit %.0f ms)\n", kModeTexts[m],
                    t[t.size() / 2], t.back(),
                    m == static_cast<int>(Mode::Recording) ? kRecordingExitLimitMs : kExitLimitMs);
    }
    return withinLimits ? 0 : 1;
}
