// xdsltm-cli serve against xdsltm-sim: the time a scrape of /metrics takes with --tones (the bit
// table's 512 tones included), and the CPU the exporter uses between polls, beside the CPU of
// `stats --polls 0` on the same simulated tester in the same run (one after the other: a port is
// opened by one program at a time). CPU from the kernel's scheduler statistics of all threads.
//   serve_bench [SECONDS=30]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_get.h"
#include "support/process_time.h"
#include "support/sim_process.h"

using namespace std::chrono_literals;
using xdsl::test::CChildProcess;
using xdsl::test::UsageOfThreads;

namespace {

struct Idle {
    double coreShare = 0;  // of one core
    double wakeUps = 0;    // a second
};

// The CPU of `program` over `seconds` from now, its output read meanwhile.
void MeasureIdle(CChildProcess& program, int seconds, Idle& idle) {
    xdsl::test::ThreadUsage before = UsageOfThreads(program.Pid());
    auto start = std::chrono::steady_clock::now();
    program.ReadUntil(1, "never printed", std::chrono::seconds(seconds));
    xdsl::test::ThreadUsage after = UsageOfThreads(program.Pid());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    idle.coreShare = (after.cpuSeconds - before.cpuSeconds) / wall;
    idle.wakeUps = static_cast<double>(after.wakeUps - before.wakeUps) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    xdsl::test::CSimProcess sim({"--seed", "3"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "serve_bench: the simulated tester did not start\n");
        return 1;
    }

    Idle stats;
    {
        CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device(), "--polls", "0"});
        if (!cli.ReadUntil(0, "\n\n", 30s)) {
            std::fprintf(stderr, "serve_bench: stats gave no refresh\n%s", cli.Err().c_str());
            return 1;
        }
        MeasureIdle(cli, seconds, stats);
        cli.Signal(SIGINT);
        cli.Wait(10s);
    }

    CChildProcess serve(XDSLTM_CLI_PATH, {"serve", "--port", sim.Device(), "--listen", "0", "--tones"});
    if (!serve.ReadUntil(1, "/metrics\n", 30s)) {
        std::fprintf(stderr, "serve_bench: serve did not start\n%s", serve.Err().c_str());
        return 1;
    }
    const std::string& err = serve.Err();
    const size_t end = err.find("/metrics\n");
    const int port = std::stoi(err.substr(err.rfind(':', end) + 1));
    // The first bit table comes 4.5 s after the polls start.
    size_t tones = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 40s;
         tones < 512 && std::chrono::steady_clock::now() < deadline;) {
        serve.ReadUntil(1, "never printed", 250ms);
        auto reply = xdsl::test::HttpGet("127.0.0.1", port, "/metrics");
        tones = 0;
        for (size_t at = reply ? reply->body.find("xdsl_tone_bits{") : std::string::npos; at != std::string::npos;
             at = reply->body.find("xdsl_tone_bits{", at + 1)) {
            ++tones;
        }
    }
    if (tones < 512) {
        std::fprintf(stderr, "serve_bench: the bit table was never served\n%s", serve.Err().c_str());
        return 1;
    }

    Idle served;
    MeasureIdle(serve, seconds, served);

    std::vector<double> ms;
    size_t bytes = 0;
    const xdsl::test::ThreadUsage beforeScrapes = UsageOfThreads(serve.Pid());
    for (int i = 0; i < 200; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto reply = xdsl::test::HttpGet("127.0.0.1", port, "/metrics");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        bytes = reply ? reply->body.size() : 0;
    }
    // The exporter's own work per scrape, whatever the machine's load does to the wall time.
    const double cpuPerScrape = (UsageOfThreads(serve.Pid()).cpuSeconds - beforeScrapes.cpuSeconds) / 200 * 1000;
    std::sort(ms.begin(), ms.end());
    serve.Signal(SIGINT);
    const int status = serve.Wait(10s);

    std::printf(
        "scrape of /metrics with --tones (%zu tones, %zu bytes), 200 scrapes: median %.2f ms, "
        "99th percentile %.2f ms, longest %.2f ms (target: under 10 ms); the exporter's CPU %.2f ms a scrape\n",
        tones, bytes, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), cpuPerScrape);
    std::printf("xdsltm-cli serve --tones polling for %d s: %.3f%% of a core (target: under 0.1%%), %.1f wake-ups/s\n",
                seconds, served.coreShare * 100, served.wakeUps);
    std::printf("xdsltm-cli stats --polls 0 on the same tester for %d s: %.3f%% of a core, %.1f wake-ups/s\n", seconds,
                stats.coreShare * 100, stats.wakeUps);
    return status == 0 ? 0 : 1;
}
