// gui_idle_bench [SECONDS [WARMUP]]: the processor time and wake-ups of the whole program (main
// frame, keep-alive, receive, send and history threads) connected to a simulated tester with the
// statistics view open, against `xdsltm-cli stats --polls 0` polling another simulated tester with
// the same values, both running at once and counted over the same SECONDS (default 90), from
// WARMUP seconds (default 35) after they connected. The tool is counted over its threads from the
// kernel's scheduler statistics; the program, this process, by its own totals, which keep what
// threads that ended meanwhile did. Exits 1 when the program takes more than twice the tool's
// processor time or wake-ups.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    double cpuShare = 0;  // percent of one core
    double wakeUps = 0;   // per second
    int refreshes = 0;
};

Figures Between(const ThreadUsage& before, const ThreadUsage& after, double wall) {
    Figures f;
    f.cpuShare = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
    f.wakeUps = static_cast<double>(after.wakeUps - before.wakeUps) / wall;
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

// Runs the tool on `toolDevice` and the program on `programDevice` at the same time and counts
// both over the same window, so that whatever else the machine does weighs on both alike.
bool RunBoth(const std::string& toolDevice, const std::string& programDevice, int seconds, int warmUp, Figures& tool,
             Figures& program) {
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", toolDevice, "--polls", "0"});
    QTemporaryDir lockFolder;
    CTestManagerApp app;
    if (!ConnectProgram(app, lockFolder.path().toStdString(), programDevice, "gui_idle_bench")) {
        return false;
    }
    CMainFrame* frame = app.MainFrame();
    // As Connect does once the port is open.
    frame->History()->BeginConnection(programDevice);
    // The command as the user finds it once the tester is ready.
    frame->UpdateCommandUi();
    frame->Action(kCmdPhysicalInfo)->trigger();
    CLinkManager* link = CLinkManager::Instance();
    bool ok = true;
    {
        CRefreshCounter refreshes(*link);
        RunEventLoop(std::chrono::seconds(warmUp));
        // The tool's output waits in its pipe meanwhile; it is read outside the window.
        cli.ReadUntil(0, "never printed", std::chrono::milliseconds(50));
        const size_t outBefore = cli.Out().size();
        const int first = refreshes.Count();
        const int toolFirst = CountRefreshes(cli.Out());
        if (toolFirst == 0 || first == 0) {
            std::fprintf(stderr, "gui_idle_bench: no refresh yet (tool %d, program %d)\n%s", toolFirst, first,
                         cli.Err().c_str());
            ok = false;
        } else {
            // A mark for a profiler attached from outside (callgrind_control --instr=on).
            std::fprintf(stderr, "gui_idle_bench: counting the program and the tool for %d s\n", seconds);
            const ThreadUsage toolBefore = UsageOfThreads(cli.Pid());
            const ThreadUsage programBefore = test::UsageOfThisProcess();
            const auto start = Clock::now();
            RunEventLoop(std::chrono::seconds(seconds));
            const ThreadUsage programAfter = test::UsageOfThisProcess();
            const ThreadUsage toolAfter = UsageOfThreads(cli.Pid());
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            tool = Between(toolBefore, toolAfter, wall);
            program = Between(programBefore, programAfter, wall);
            program.refreshes = refreshes.Count() - first;
            cli.ReadUntil(0, "never printed", std::chrono::milliseconds(50));
            tool.refreshes = CountRefreshes(cli.Out().substr(outBefore));
        }
    }
    link->Disconnect();
    app.ExitInstance();
    cli.Signal(SIGINT);
    return cli.Wait(std::chrono::seconds(10)) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef XDSLTM_SIM_PATH
    std::fprintf(stderr, "gui_idle_bench: built without the simulated tester\n");
    return 1;
#else
    // Thirty refreshes: over ten, one burst of the machine's other work moved the ratio by a
    // fifth from one run to the next.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 90;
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
    // programs' own work rather than the receive path's at line speed. One simulated tester each,
    // with the same values.
    test::CSimProcess toolSim({"--seed", "3"});
    test::CSimProcess programSim({"--seed", "3"});
    if (!toolSim.Ok() || !programSim.Ok()) {
        std::fprintf(stderr, "gui_idle_bench: the simulated testers did not start\n");
        return 1;
    }
    Figures tool;
    Figures program;
    if (!RunBoth(toolSim.Device(), programSim.Device(), seconds, warmUp, tool, program)) {
        return 1;
    }
    auto print = [seconds](const char* what, const Figures& f) {
        std::printf("%-44s %3d s: %.3f%% of a core, %5.2f wake-ups/s, %d refreshes\n", what, seconds, f.cpuShare,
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
