// history export of a long recording, as a script runs it: the command-line tool writing a 1-,
// 7- and 30-day recording of 3-second polls as CSV, its time and its peak memory (counter
// "peak_MiB", the child's maximum resident size), each beside the anchor of the same run: the
// sqlite3 shell writing the same columns with -csv. Targets: peak memory independent of the
// length (under 64 MiB at 30 days) and time at most 1.5 times the anchor's. The databases are
// made once per length in a temporary folder (30 days take a while); sqlite3 must be installed.
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/history_store.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace {

using namespace xdsl;
constexpr int kDaySamples = 28800;

test::CTempFolder& Folder() {
    static test::CTempFolder folder;
    return folder;
}

// A database holding one recording of `days` days; made at the first call for that length.
std::string Database(int days) {
    static std::map<int, std::string> made;
    if (auto known = made.find(days); known != made.end()) {
        return known->second;
    }
    const std::string path = Folder().File("history-" + std::to_string(days) + ".sqlite");
    std::string error;
    auto store = CHistoryStore::Open(path, true, error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    const std::vector<LineSample> day = test::DayOfSamples(kDaySamples);
    const int64_t dayMs = 86400000;
    store->BeginWrite();
    const int64_t id = *store->AddRecording("/dev/ttyUSB0", test::kDayStartMs);
    store->CommitWrite();
    for (int d = 0; d < days; ++d) {
        store->BeginWrite();
        for (LineSample sample : day) {
            sample.timeMs += d * dayMs;
            store->AddSample(id, sample);
        }
        store->UpdateRecording(id, test::kDayStartMs + (d + 1) * dayMs, kDaySamples);
        store->CommitWrite();
    }
    made[days] = path;
    return path;
}

// Runs `args` with standard output to /dev/null; the child's peak resident size in MiB, or -1.
double RunMeasured(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
    double peak = 0;
    for (auto _ : state) {
        double mib = RunMeasured(args);
        if (mib < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        peak = std::max(peak, mib);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["samples"] = static_cast<double>(state.range(0)) * kDaySamples;
}

void BM_HistoryExportCsv(benchmark::State& state) {
    const std::string database = Database(static_cast<int>(state.range(0)));
    const std::string csv = Folder().File("export.csv");
    Measure(state, {XDSLTM_CLI_PATH, "history", "export", "--recording", "1", "--csv", csv, "--database", database});
}

// The anchor: the same columns as the export reads them, by SQLite's own shell.
void BM_SqliteShellCsv(benchmark::State& state) {
    const std::string database = Database(static_cast<int>(state.range(0)));
    std::string columns = "s.time_ms, s.status, m.mode";
    for (size_t i = 2; i < kStatsKeys.size(); ++i) {
        columns += ", s." + std::string(kStatsKeys[i]) + "_num";
    }
    const std::string sql = "SELECT " + columns +
                            ", s.texts FROM samples s JOIN modes m ON m.id = s.mode_id WHERE s.recording_id = 1 "
                            "ORDER BY s.time_ms";
    Measure(state, {"sqlite3", "-readonly", "-csv", database, sql});
}

}  // namespace

BENCHMARK(BM_HistoryExportCsv)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteShellCsv)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);
