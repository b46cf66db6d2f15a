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
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/main_frame.h"
#include "app/test_manager_app.h"

extern char** environ;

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
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = self;
    std::string once = "--once";
    char* argv[] = {program.data(), once.data(), nullptr};
    pid_t pid = -1;
    auto start = Clock::now();
    int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    run.spawnToShownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::sscanf(line.c_str(), "shown_ms=%lf rss_kb=%ld", &run.inProcessMs, &run.rssKb) == 2 &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
