// CPU that xdsltm-cli uses while it polls: the tool runs `stats --polls 0` against xdsltm-sim;
// once the first refresh is out, the CPU time of all its threads (from the kernel's scheduler
// statistics, in nanoseconds) and their wake-ups are counted over a window.
//   cli_idle_bench [SECONDS=30]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/process_time.h"
#include "support/sim_process.h"

using Usage = xdsl::test::ThreadUsage;
using xdsl::test::UsageOfThreads;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    xdsl::test::CSimProcess sim({"--seed", "3"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "cli_idle_bench: the simulated tester did not start\n");
        return 1;
    }
    xdsl::test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device(), "--polls", "0"});
    if (!cli.ReadUntil(0, "\n\n", std::chrono::seconds(30))) {
        std::fprintf(stderr, "cli_idle_bench: no refresh came\n%s", cli.Err().c_str());
        return 1;
    }
    Usage before = UsageOfThreads(cli.Pid());
    auto start = std::chrono::steady_clock::now();
    // Keeps reading the results, as a reader of the tool's output would.
    cli.ReadUntil(1, "never printed", std::chrono::seconds(seconds));
    Usage after = UsageOfThreads(cli.Pid());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cli.Signal(SIGINT);
    int status = cli.Wait(std::chrono::seconds(10));
    double cpu = after.cpuSeconds - before.cpuSeconds;
    std::printf(
        "xdsltm-cli stats polling for %.0f s: %.3f%% of a core (target: under 0.1%%), %.1f wake-ups/s, "
        "%zu refreshes, exit %d\n",
        wall, cpu / wall * 100.0, static_cast<double>(after.wakeUps - before.wakeUps) / wall,
        static_cast<size_t>(std::count(cli.Out().begin(), cli.Out().end(), '\n') / 25), status);
    return status == 0 ? 0 : 1;
}
