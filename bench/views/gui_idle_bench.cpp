// gui_idle_bench [SECONDS [WARMUP]]: the processor time and wake-ups of the whole program (main
// frame, keep-alive, receive, send and history threads) connected to the simulated tester with
// the statistics view open, against `xdsltm-cli stats --polls 0` polling the same simulated
// tester, one after the other in the same run, each for SECONDS (default 30) from WARMUP seconds
// (default 35) after it connected. The tool is counted over its threads from the kernel's scheduler statistics; the
// program, this process, by its own totals, which keep what threads that ended meanwhile did (the thread pool's idle
// threads end on their own). Exits 1 when the program takes more than twice the tool's processor time or wake-ups.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/history_service.h"
#include "app/main_frame.h"
#include "app/test_manager_app.h"
#include "link/link_manager.h"
#include "support/child_process.h"
#include "support/process_time.h"
#include "support/program_session.h"
#include "support/sim_process.h"

using namespace xdsl;
using Clock = std::chrono::steady_clock;
using test::ConnectProgram;
using test::CRefreshCounter;
using test::RunEventLoop;
using test::ThreadUsage;
using test::UsageOfThreads;

namespace {

struct Figures {
    double wall = 0;
    double cpuShare = 0;  // percent of one core
    double wakeUps = 0;   // per second
    int refreshes = 0;
};

Figures Measure(const std::function<ThreadUsage()>& usage, const std::function<void()>& wait) {
    ThreadUsage before = usage();
    auto start = Clock::now();
    wait();
    ThreadUsage after = usage();
    Figures f;
    f.wall = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuShare = 100.0 * (after.cpuSeconds - before.cpuSeconds) / f.wall;
    f.wakeUps = static_cast<double>(after.wakeUps - before.wakeUps) / f.wall;
    return f;
}

// A refresh of the tool is a block of lines ending in an empty one.
int CountRefreshes(const std::string& out) {
    int count = 0;
    for (size_t at = out.find("\n\n"); at != std::string::npos; at = out.find("\n\n", at + 2)) {
        ++count;
    }
    return count;
}

bool RunTool(const std::string& device, int seconds, int warmUp, Figures& figures) {
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", device, "--polls", "0"});
    const auto counting = Clock::now() + std::chrono::seconds(warmUp);
    while (Clock::now() < counting) {
        cli.ReadUntil(0, "never printed", std::chrono::milliseconds(200));
    }
    if (CountRefreshes(cli.Out()) == 0) {
        std::fprintf(stderr, "gui_idle_bench: the tool got no refresh\n%s", cli.Err().c_str());
        return false;
    }
    size_t outBefore = cli.Out().size();
    std::fprintf(stderr, "gui_idle_bench: counting the tool for %d s\n", seconds);
    figures = Measure([&] { return UsageOfThreads(cli.Pid()); },
                      [&] { cli.ReadUntil(1, "never printed", std::chrono::seconds(seconds)); });
    figures.refreshes = CountRefreshes(cli.Out().substr(outBefore));
    cli.Signal(SIGINT);
    return cli.Wait(std::chrono::seconds(10)) == 0;
}

bool RunProgram(const std::string& device, int seconds, int warmUp, Figures& figures) {
    QTemporaryDir lockFolder;
    CTestManagerApp app;
    if (!ConnectProgram(app, lockFolder.path().toStdString(), device, "gui_idle_bench")) {
        return false;
    }
    CMainFrame* frame = app.MainFrame();
    // As Connect does once the port is open.
    frame->History()->BeginConnection(device);
    // The command as the user finds it once the tester is ready.
    frame->UpdateCommandUi();
    frame->Action(kCmdPhysicalInfo)->trigger();
    CLinkManager* link = CLinkManager::Instance();
    int first = 0;
    {
        CRefreshCounter refreshes(*link);
        RunEventLoop(std::chrono::seconds(warmUp));
        first = refreshes.Count();
        // A mark for a profiler attached from outside (callgrind_control --instr=on).
        std::fprintf(stderr, "gui_idle_bench: counting the program for %d s\n", seconds);
        figures = Measure(test::UsageOfThisProcess, [&] { RunEventLoop(std::chrono::seconds(seconds)); });
        figures.refreshes = refreshes.Count() - first;
    }
    link->Disconnect();
    app.ExitInstance();
    return first > 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef XDSLTM_SIM_PATH
    std::fprintf(stderr, "gui_idle_bench: built without the simulated tester\n");
    return 1;
#else
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // Counting starts once the start's one-time work is over, for the tool as for the program: the
    // history's first commit makes its journal, and Qt's pool threads (icons are scaled on them)
    // end 30 s after their last job.
    const int warmUp = argc > 2 ? std::max(1, std::atoi(argv[2])) : 35;
    // The program's settings and line history go to folders of their own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As cli_idle_bench runs it: the answers come at once, so that what is counted is the two
    // programs' own work rather than the receive path's at line speed.
    test::CSimProcess sim({"--seed", "3"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "gui_idle_bench: the simulated tester did not start\n");
        return 1;
    }
    Figures tool;
    Figures program;
    if (!RunTool(sim.Device(), seconds, warmUp, tool) || !RunProgram(sim.Device(), seconds, warmUp, program)) {
        return 1;
    }
    auto print = [](const char* what, const Figures& f) {
        std::printf("%-44s %3.0f s: %.3f%% of a core, %5.2f wake-ups/s, %d refreshes\n", what, f.wall, f.cpuShare,
                    f.wakeUps, f.refreshes);
    };
    print("xdsltm-cli stats --polls 0", tool);
    print("program, statistics view open, recording", program);
    double cpuRatio = tool.cpuShare > 0 ? program.cpuShare / tool.cpuShare : 0;
    double wakeRatio = tool.wakeUps > 0 ? program.wakeUps / tool.wakeUps : 0;
    std::printf("program / tool: %.2f x the processor time, %.2f x the wake-ups (limit 2 x each)\n", cpuRatio,
                wakeRatio);
    return cpuRatio <= 2.0 && wakeRatio <= 2.0 ? 0 : 1;
#endif
}
