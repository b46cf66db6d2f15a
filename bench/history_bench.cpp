// The line history's costs, one poll at a time as the program records it:
// - handing a refresh on to the writer (the recorder's RecordStats; target under 5 us),
// - storing one sample in its own transaction, as the writer does at 3-second polls (target under
//   100 us of the writer's time; compare the CPU column, the wall column adds the disk),
// - storing a batch of 100 (after a stall), per sample,
// - reading a 24-hour recording (28,800 samples) for the charts,
// - and how much a day of 3-second polls adds to the file (counter "MB_per_day"; target: at most
//   the size of the day's own CSV export, counter "CSV_MB_per_day").
#include <benchmark/benchmark.h>
#include <filesystem>
#include <thread>

#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/history_writer.h"
#include "history/line_recorder.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace {

using namespace xdsl;
constexpr int kDaySamples = 28800;

std::unique_ptr<CHistoryStore> OpenFresh(const test::CTempFolder& folder, const std::string& name) {
    std::string error;
    auto store = CHistoryStore::Open(folder.File(name), true, error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return store;
}

// As at 3-second polls: each refresh finds the queue empty, the writer between two of its rounds.
void BM_HandOnRefreshAtPollPace(benchmark::State& state) {
    test::CTempFolder folder;
    CHistoryWriter writer({folder.File("history.sqlite"), std::chrono::milliseconds(1), {}}, nullptr);
    CLineRecorder recorder(writer);
    recorder.BeginConnection("/dev/ttyUSB0");
    const LineValues values = test::ShowtimeSample(0, 17).values;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        recorder.RecordStats(values);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (!writer.LiveRecording().uncommitted.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}
BENCHMARK(BM_HandOnRefreshAtPollPace)->UseManualTime()->Iterations(2000);

// A burst while the writer is busy with the last batch: the queue only grows.
void BM_HandOnRefreshInABurst(benchmark::State& state) {
    test::CTempFolder folder;
    CHistoryWriter writer({folder.File("history.sqlite"), std::chrono::milliseconds(60000), {}}, nullptr);
    CLineRecorder recorder(writer);
    recorder.BeginConnection("/dev/ttyUSB0");
    const LineValues values = test::ShowtimeSample(0, 17).values;
    for (auto _ : state) {
        recorder.RecordStats(values);
    }
}
BENCHMARK(BM_HandOnRefreshInABurst)->Iterations(2000);

void BM_StoreOneSamplePerTransaction(benchmark::State& state) {
    test::CTempFolder folder;
    auto store = OpenFresh(folder, "history.sqlite");
    store->BeginWrite();
    int64_t id = *store->AddRecording("/dev/ttyUSB0", test::kDayStartMs);
    store->CommitWrite();
    int i = 0;
    for (auto _ : state) {
        LineSample sample = test::ShowtimeSample(test::kDayStartMs + i * test::kPollMs, i);
        ++i;
        store->BeginWrite();
        store->AddSample(id, sample);
        store->UpdateRecording(id, sample.timeMs, 1);
        store->CommitWrite();
    }
}
BENCHMARK(BM_StoreOneSamplePerTransaction)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_StoreBatchOf100PerSample(benchmark::State& state) {
    test::CTempFolder folder;
    auto store = OpenFresh(folder, "history.sqlite");
    store->BeginWrite();
    int64_t id = *store->AddRecording("/dev/ttyUSB0", test::kDayStartMs);
    store->CommitWrite();
    int i = 0;
    for (auto _ : state) {
        store->BeginWrite();
        for (int k = 0; k < 100; ++k, ++i) {
            store->AddSample(id, test::ShowtimeSample(test::kDayStartMs + i * test::kPollMs, i));
        }
        store->UpdateRecording(id, test::kDayStartMs + i * test::kPollMs, 100);
        store->CommitWrite();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StoreBatchOf100PerSample)->Unit(benchmark::kMicrosecond)->Iterations(50);

// A day written one sample per transaction; the size of the file after a checkpoint.
void BM_DayOfPollsGrowth(benchmark::State& state) {
    const std::vector<LineSample> day = test::DayOfSamples(kDaySamples);
    for (auto _ : state) {
        test::CTempFolder folder;
        auto store = OpenFresh(folder, "history.sqlite");
        const auto empty = std::filesystem::file_size(folder.File("history.sqlite"));
        store->BeginWrite();
        int64_t id = *store->AddRecording("/dev/ttyUSB0", test::kDayStartMs);
        store->CommitWrite();
        for (const LineSample& sample : day) {
            store->BeginWrite();
            store->AddSample(id, sample);
            store->UpdateRecording(id, sample.timeMs, 1);
            store->CommitWrite();
        }
        // The anchor: the recording's own CSV export, which the file should not outgrow.
        const std::string csv = SamplesCsv(store->ReadSamples(id).value());
        store.reset();  // the last close checkpoints the log into the file
        const auto full = std::filesystem::file_size(folder.File("history.sqlite"));
        state.counters["MB_per_day"] = static_cast<double>(full - empty) / 1e6;
        state.counters["CSV_MB_per_day"] = static_cast<double>(csv.size()) / 1e6;
    }
}
BENCHMARK(BM_DayOfPollsGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadDayForTheCharts(benchmark::State& state) {
    test::CTempFolder folder;
    auto writer = OpenFresh(folder, "history.sqlite");
    int64_t id = test::StoreRecording(*writer, test::DayOfSamples(kDaySamples));
    writer.reset();
    for (auto _ : state) {
        std::string error;
        auto store = CHistoryStore::Open(folder.File("history.sqlite"), false, error);
        std::optional<SampleSeries> series = store->ReadSeries(id);
        benchmark::DoNotOptimize(series->timeMs.data());
    }
}
BENCHMARK(BM_ReadDayForTheCharts)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadDayWithTexts(benchmark::State& state) {
    test::CTempFolder folder;
    auto writer = OpenFresh(folder, "history.sqlite");
    int64_t id = test::StoreRecording(*writer, test::DayOfSamples(kDaySamples));
    writer.reset();
    for (auto _ : state) {
        std::string error;
        auto store = CHistoryStore::Open(folder.File("history.sqlite"), false, error);
        auto samples = store->ReadSamples(id);
        benchmark::DoNotOptimize(samples->data());
    }
}
BENCHMARK(BM_ReadDayWithTexts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
