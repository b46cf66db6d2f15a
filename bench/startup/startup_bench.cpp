// xdsltm_startup_bench [RUNS]: starts the program's windows RUNS times (default 10), each in a
// fresh process on the offscreen platform, and prints for each run the time from process start
// to the main frame shown and the resident memory then; exits 1 when the median time reaches
// 300 ms or any run's memory reaches 80 MB. With --once it is one such run and prints
// "shown_ms=T rss_kb=M" (T measured inside the process, from main).
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main_frame.h"
#include "app/test_manager_app.h"
#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kShownLimitMs = 300;
constexpr long kRssLimitKb = 80 * 1024;

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int RunOnce(int argc, char** argv, Clock::time_point start) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QTemporaryDir lockFolder;
    xdsl::CTestManagerApp app;
    if (!app.InitInstance(lockFolder.path().toStdString())) {
        return 1;
    }
    QWindow* window = app.MainFrame()->windowHandle();
    while (!window || !window->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        window = app.MainFrame()->windowHandle();
    }
    QApplication::processEvents();
    double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("shown_ms=%.1f rss_kb=%ld\n", shownMs, ResidentKb());
    std::fflush(stdout);
    app.ExitInstance();
    return 0;
}

struct Run {
    double spawnToShownMs = 0;
    double inProcessMs = 0;
    long rssKb = 0;
};

// Starts this program with --once and reads its figures; the wall time runs from the spawn until
// its line arrives.
bool RunChild(const char* self, Run& run) {
    auto start = Clock::now();
    xdsl::test::CChildProcess child(self, {"--once"});
    if (!child.ReadUntil(0, "\n", std::chrono::seconds(60))) {
        std::fprintf(stderr, "%s", child.Err().c_str());
        return false;
    }
    run.spawnToShownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::string line = child.Out().substr(0, child.Out().find('\n'));
    return std::sscanf(line.c_str(), "shown_ms=%lf rss_kb=%ld", &run.inProcessMs, &run.rssKb) == 2 &&
           child.Wait(std::chrono::seconds(60)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto start = Clock::now();
    if (argc > 1 && std::string(argv[1]) == "--once") {
        return RunOnce(argc, argv, start);
    }
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!RunChild(argv[0], run)) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 2;
        }
        std::printf("run %2d: process start to main frame shown %6.1f ms (in process %6.1f ms), VmRSS %6.1f MB\n",
                    i + 1, run.spawnToShownMs, run.inProcessMs, run.rssKb / 1024.0);
        results.push_back(run);
    }
    std::vector<double> times;
    long maxRss = 0;
    for (const Run& r : results) {
        times.push_back(r.spawnToShownMs);
        maxRss = std::max(maxRss, r.rssKb);
    }
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    std::printf("start-up to main frame shown: median %.1f ms, max %.1f ms (limit %.0f ms)\n", median, times.back(),
                kShownLimitMs);
    std::printf("resident memory after start-up: max %.1f MB (limit %.0f MB)\n", maxRss / 1024.0, kRssLimitKb / 1024.0);
    return median < kShownLimitMs && maxRss < kRssLimitKb ? 0 : 1;
}
