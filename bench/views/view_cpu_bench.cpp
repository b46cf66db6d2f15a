// view_cpu_bench [SECONDS]: the whole program (main frame, keep-alive, receive and send threads)
// connected to the simulated tester at the real line speed, with each live view open and polling
// for SECONDS (default 30); prints the processor time it took as a share of one core (target:
// under 1%) and how many refreshes reached the view.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/test_manager_app.h"
#include "link/link_manager.h"
#include "support/process_time.h"
#include "support/program_session.h"
#include "support/sim_process.h"

using namespace xdsl;
using Clock = std::chrono::steady_clock;

using xdsl::test::ConnectProgram;
using xdsl::test::CRefreshCounter;
using xdsl::test::ProcessorSeconds;
using xdsl::test::RunEventLoop;

int main(int argc, char** argv) {
#ifndef XDSLTM_SIM_PATH
    std::fprintf(stderr, "view_cpu_bench: built without the simulated tester\n");
    return 1;
#else
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    test::CSimProcess sim({"--pace"});
    QTemporaryDir lockFolder;
    CTestManagerApp app;
    if (!sim.Ok()) {
        std::fprintf(stderr, "view_cpu_bench: no link to the simulated tester\n");
        return 1;
    }
    // The keep-alive thread's line makes the tester ready within a few seconds.
    if (!ConnectProgram(app, lockFolder.path().toStdString(), sim.Device(), "view_cpu_bench")) {
        return 1;
    }
    CLinkManager* link = CLinkManager::Instance();
    CMainFrame* frame = app.MainFrame();
    frame->UpdateCommandUi();
    int status = 0;
    for (auto [command, name] :
         {std::pair{kCmdPhysicalInfo, "physical-layer view"}, std::pair{kCmdChannelBits, "channel-bit view"}}) {
        frame->Action(command)->trigger();
        CRefreshCounter counter(*link);
        double cpuStart = ProcessorSeconds();
        auto wallStart = Clock::now();
        RunEventLoop(std::chrono::seconds(seconds));
        double cpu = ProcessorSeconds() - cpuStart;
        double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        const int refreshes = counter.Count();
        double share = 100.0 * cpu / wall;
        std::printf("%s polling for %.0f s: %.3f s of processor time, %.2f%% of a core, %d refreshes (target: < 1%%)\n",
                    name, wall, cpu, share, refreshes);
        if (refreshes == 0) {
            status = 1;
        }
    }
    link->Disconnect();
    app.ExitInstance();
    return status;
#endif
}
