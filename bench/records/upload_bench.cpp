// upload_bench [dialog|cli]: a full upload of the 50 records from the simulated tester at the real
// line speed (`xdsltm-sim --pace`), through the whole program (the main frame's File read command,
// its save dialog and "read", the keep-alive, receive and send threads) and through
// `xdsltm-cli upload` as a process; both by default. Prints the wall time from "read" to record 50
// written against the floor the protocol sets (3 s to timer 1's first tick, then one 500 ms send
// step per record and per keep-alive line sent meanwhile, counted in the simulator's log; target:
// at most 5% over it), and the processor time over the same span as a share of one core (target:
// under 2%).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/test_manager_app.h"
#include "browser/upload_record_dlg.h"
#include "link/link_manager.h"
#include "link/link_threads.h"
#include "platform/window_registry.h"
#include "records/record_format.h"
#include "support/child_process.h"
#include "support/process_time.h"
#include "support/program_session.h"
#include "support/sim_process.h"

using namespace xdsl;
using Clock = std::chrono::steady_clock;

namespace {

using xdsl::test::ConnectProgram;
using xdsl::test::ProcessorSeconds;

// What the simulator's log tells of one upload: the record requests it received, the records it
// sent, and the keep-alive lines that came between the first request and the last record.
struct LoggedUpload {
    int requests = 0;
    int records = 0;
    int keepAlives = 0;
    double firstRequest = 0;  // seconds since the simulator started
    double lastRecord = 0;
};

LoggedUpload ReadLog(const std::string& path) {
    LoggedUpload upload;
    std::ifstream log(path);
    int keepAlivesSoFar = 0;
    int keepAlivesAtLastRecord = 0;
    int keepAlivesAtFirstRequest = 0;
    for (std::string line; std::getline(log, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const double at = std::stod(line.substr(0, space)) / 1e6;
        const std::string entry = line.substr(space + 1);
        if (entry.rfind("RX KEEPALIVE", 0) == 0) {
            ++keepAlivesSoFar;
        } else if (entry.rfind("RX FRAME 7E 10 02", 0) == 0) {
            if (upload.requests++ == 0) {
                upload.firstRequest = at;
                keepAlivesAtFirstRequest = keepAlivesSoFar;
            }
        } else if (entry.rfind("TX FRAME 7E 10 02", 0) == 0) {
            ++upload.records;
            upload.lastRecord = at;
            keepAlivesAtLastRecord = keepAlivesSoFar;
        }
    }
    upload.keepAlives = keepAlivesAtLastRecord - keepAlivesAtFirstRequest;
    return upload;
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    int records = 0;
};

// Runs File read as a user does and times it from "read" to record 50 written.
Figures UploadThroughTheDialog(CMainFrame* frame, const QString& file) {
    Figures figures;
    CLinkManager* link = CLinkManager::Instance();
    Clock::time_point readAt;
    double cpuAtRead = 0;
    CUploadRecordDlg* shown = nullptr;
    WindowHandle counter = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->selectFile(file);
            static_cast<QDialog*>(files)->accept();
            return;
        }
        auto* upload = qobject_cast<CUploadRecordDlg*>(modal);
        if (upload == nullptr) {
            return;
        }
        if (shown == nullptr) {
            shown = upload;
            QTimer::singleShot(0, upload->PathButton(), &QPushButton::click);
        } else if (upload->ReadButton()->isEnabled()) {
            driver.stop();
            // Sees each frame on its way to the dialog and takes the times as record 50 is written.
            WindowHandle dialog = upload->Window();
            counter = CWindowRegistry::Instance().Register([&, dialog, upload](const Message& msg) -> intptr_t {
                intptr_t result = CWindowRegistry::Instance().Deliver(dialog, msg);
                if (upload->Upload().GetState() == CRecordUpload::Done && figures.records == 0) {
                    figures.wall = std::chrono::duration<double>(Clock::now() - readAt).count();
                    figures.cpu = ProcessorSeconds() - cpuAtRead;
                    figures.records = upload->Upload().RecordsWritten();
                    QTimer::singleShot(0, upload, &QDialog::accept);
                }
                return result;
            });
            link->SetDataWindow(counter);
            readAt = Clock::now();
            cpuAtRead = ProcessorSeconds();
            upload->ReadButton()->click();
        }
    });
    driver.start(20);
    frame->Action(kCmdFileRead)->trigger();
    CWindowRegistry::Instance().Unregister(counter);
    return figures;
}

// Prints the figures of one upload and says whether all 50 records came.
bool Report(const char* how, const Figures& figures, const LoggedUpload& logged, const char* cpuSpan) {
    const double floor = 3.0 + 0.5 * (kRecordCount + logged.keepAlives);
    std::printf("%s: %d records written (tester: %d requests, %d records, %d keep-alive lines meanwhile)\n", how,
                figures.records, logged.requests, logged.records, logged.keepAlives);
    std::printf("  wall from \"read\" %.3f s, floor %.3f s: %+.2f%% (target: at most +5%%)\n", figures.wall, floor,
                100.0 * (figures.wall - floor) / floor);
    std::printf("  tester's log, first request to last record: %.3f s for %d send steps after the first\n",
                logged.lastRecord - logged.firstRequest, kRecordCount - 1 + logged.keepAlives);
    std::printf("  processor time %.3f s over %s, %.2f%% of a core (target: < 2%%)\n", figures.cpu, cpuSpan,
                100.0 * figures.cpu / figures.wall);
    return figures.records == kRecordCount && logged.records == kRecordCount;
}

#ifdef XDSLTM_SIM_PATH

bool BenchDialog(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const std::string log = QDir(folder.path()).filePath("sim.log").toStdString();
    test::CSimProcess sim({"--pace", "--log", log});
    CTestManagerApp app;
    if (!sim.Ok()) {
        std::fprintf(stderr, "upload_bench: no link to the simulated tester\n");
        return false;
    }
    if (!ConnectProgram(app, folder.path().toStdString(), sim.Device(), "upload_bench")) {
        return false;
    }
    CLinkManager* link = CLinkManager::Instance();
    CMainFrame* frame = app.MainFrame();
    frame->UpdateCommandUi();
    Figures figures = UploadThroughTheDialog(frame, QDir(folder.path()).filePath("upload.dsl"));
    link->Disconnect();
    app.ExitInstance();
    return Report("File read dialog", figures, ReadLog(log), "the upload");
}

// Processor seconds of the children that have ended and been waited for.
double ReapedChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds a running process has used so far, from /proc (user and system time).
double ProcessorSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The tool as a user runs it: timed from its word that the upload has started (right after "read")
// to its line for record 50, its processor time taken from /proc at the same two moments.
bool BenchCli() {
    QTemporaryDir folder;
    const std::string log = QDir(folder.path()).filePath("sim.log").toStdString();
    test::CSimProcess sim({"--pace", "--log", log});
    if (!sim.Ok()) {
        std::fprintf(stderr, "upload_bench: the simulated tester did not start\n");
        return false;
    }
    const std::string file = QDir(folder.path()).filePath("upload.dsl").toStdString();
    const double reapedBefore = ReapedChildrenSeconds();
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"upload", "--port", sim.Device(), "--out", file});
    Figures figures;
    if (cli.ReadUntil(1, "Uploading the records", std::chrono::seconds(90))) {
        const auto readAt = Clock::now();
        const double cpuAtRead = ProcessorSecondsOf(cli.Pid());
        if (cli.ReadUntil(1, "Record 50 of 50 written", std::chrono::seconds(200))) {
            figures.wall = std::chrono::duration<double>(Clock::now() - readAt).count();
            figures.cpu = ProcessorSecondsOf(cli.Pid()) - cpuAtRead;
            figures.records = kRecordCount;
        }
    }
    const int status = cli.Wait(std::chrono::seconds(30));
    // The children reaped before (an earlier simulator) are counted already.
    const double whole = ReapedChildrenSeconds() - reapedBefore;
    std::printf("xdsltm-cli upload, whole run (connecting and ending included): %.3f s of processor time\n", whole);
    if (status != 0) {
        std::fprintf(stderr, "upload_bench: xdsltm-cli upload ended with %d:\n%s", status, cli.Err().c_str());
        figures.records = 0;
    }
    return Report("xdsltm-cli upload", figures, ReadLog(log), "the upload") && status == 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef XDSLTM_SIM_PATH
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "upload_bench: built without the simulated tester\n");
    return 1;
#else
    const std::string only = argc > 1 ? argv[1] : "";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool ok = true;
    if (only.empty() || only == "dialog") {
        ok = BenchDialog(argc, argv) && ok;
    }
    if (only.empty() || only == "cli") {
        ok = BenchCli() && ok;
    }
    return ok ? 0 : 1;
#endif
}
