// The History view on a 24-hour recording (28,800 samples at 3 s, with link drops and silences):
// opening it (reading the recording and the first paint; target under 300 ms) and one pan or zoom
// step with its repaint (target under 16 ms), at a common desktop size, on the offscreen platform.
// The wall column includes the raster engine's helper threads (and the loader's read); the CPU
// column is this thread's. The same opening and a pan step over the whole recording at 1, 7 and
// 30 days (864,000 samples), with the resident memory the open view adds (rss_growth_mb); at 30
// days also without the summary (worked out by the database instead), and zoom steps from the
// whole recording down to an hour and back, each with the finer reads that land meanwhile.
#include <QApplication>
#include <QGraphicsView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

#include "history/history_writer.h"
#include "history/line_recorder.h"
#include "support/fake_frame_services.h"
#include "support/history_samples.h"
#include "support/manual_timers.h"
#include "support/temp_folder.h"
#include "views/form_history.h"
#include "views/history_chart.h"

namespace {

using namespace xdsl;

// Reads past recordings from one database; records nothing.
class CReadOnlyHistory final : public ILineHistory {
  public:
    explicit CReadOnlyHistory(std::string path) : m_path(std::move(path)) {}
    void RecordStats(const LineValues&, uint64_t) override {}
    void RecordBits(const std::vector<uint16_t>&) override {}
    bool IsRecording() const override { return false; }
    std::string DatabasePath() const override { return m_path; }
    CHistoryWriter::Live LiveRecording() const override { return {}; }

  private:
    std::string m_path;
};

struct Day {
    test::CTempFolder folder;
    CReadOnlyHistory history{folder.File("history.sqlite")};
    int64_t id = 0;
    test::CFakeFrameServices frame;
    test::CManualTimers timers;

    Day() {
        std::string error;
        auto store = CHistoryStore::Open(history.DatabasePath(), true, error);
        id = test::StoreRecording(*store, test::DayOfSamples(28800));
    }
    ViewContext Context() { return ViewContext{frame, timers, &history}; }
};

Day& TheDay() {
    static Day day;
    return day;
}

void Paint(CFormHistory& view) {
    view.Chart()->Canvas()->viewport()->repaint();
}

// Shows recording `id` once the loader has read it; false when it could not.
bool Show(CFormHistory& view, int64_t id) {
    view.ShowRecording(id);
    while (view.IsLoading()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return view.ReadError().isEmpty();
}

// A recording of `days` days of the day above, one after the other, in a database of its own;
// without its summary, as an older database has it, when not `summed`.
struct LongRecording {
    test::CTempFolder folder;
    CReadOnlyHistory history{folder.File("history.sqlite")};
    int64_t id = 0;
    test::CFakeFrameServices frame;
    test::CManualTimers timers;

    explicit LongRecording(int days, bool summed = true) {
        std::string error;
        auto store = CHistoryStore::Open(history.DatabasePath(), true, error);
        const std::vector<LineSample> day = test::DayOfSamples(28800);
        const int64_t dayMs = day.back().timeMs - day.front().timeMs + test::kPollMs;
        if (!store || !store->BeginWrite()) {
            return;
        }
        std::optional<int64_t> recording = store->AddRecording("/dev/ttyUSB0", day.front().timeMs);
        bool ok = recording.has_value();
        for (int d = 0; d < days && ok; ++d) {
            for (LineSample sample : day) {
                sample.timeMs += d * dayMs;
                ok = ok && store->AddSample(*recording, sample);
            }
        }
        ok = ok && store->UpdateRecording(*recording, day.back().timeMs + (days - 1) * dayMs,
                                          static_cast<int64_t>(day.size()) * days);
        if (ok && store->CommitWrite()) {
            id = *recording;
        } else {
            store->RollbackWrite();
        }
        store.reset();
        CSqliteDb db;
        if (!summed &&
            !(db.Open(history.DatabasePath(), false) && db.Exec("DELETE FROM summary; DELETE FROM summarized"))) {
            id = 0;
        }
    }
    ViewContext Context() { return ViewContext{frame, timers, &history}; }
};

LongRecording& Recording(int days, bool summed = true) {
    static std::map<std::pair<int, bool>, std::unique_ptr<LongRecording>> recordings;
    auto& slot = recordings[{days, summed}];
    if (!slot) {
        slot = std::make_unique<LongRecording>(days, summed);
    }
    return *slot;
}

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void OpenRecording(benchmark::State& state, LongRecording& recording) {
    if (recording.id == 0) {
        state.SkipWithError("cannot store the recording");
        return;
    }
    double growth = 0;
    for (auto _ : state) {
        CFormHistory view(recording.Context());
        view.resize(1280, 860);
        view.show();
        QApplication::processEvents();
        double before = ResidentMb();
        if (!Show(view, recording.id)) {
            state.SkipWithError("cannot read the recording");
        }
        Paint(view);
        growth = std::max(growth, ResidentMb() - before);
    }
    state.counters["rss_growth_mb"] = growth;
}

void BM_OpenRecordingOfDays(benchmark::State& state) {
    OpenRecording(state, Recording(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenRecordingOfDays)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

// Pans to and fro over nearly the whole of a recording, repainting at each step.
template <typename Recorded>
void PanOverWholeRecording(benchmark::State& state, Recorded& recorded) {
    CFormHistory view(recorded.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, recorded.id);
    CHistoryChart& chart = *view.Chart();
    chart.ZoomBy(0.95, chart.RangeStart());
    double step = (chart.RangeEnd() - chart.RangeStart()) / 400;
    for (auto _ : state) {
        if (chart.RangeEnd() >= chart.Extent().second || chart.RangeStart() <= chart.Extent().first) {
            step = -step;
        }
        chart.PanBy(step);
        Paint(view);
    }
}

void BM_PanStepWholeRecordingOfDays(benchmark::State& state) {
    PanOverWholeRecording(state, Recording(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PanStepWholeRecordingOfDays)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenRecordingWithoutSummaryOfDays(benchmark::State& state) {
    OpenRecording(state, Recording(static_cast<int>(state.range(0)), false));
}
BENCHMARK(BM_OpenRecordingWithoutSummaryOfDays)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

// Zooms in at the middle from the whole recording to an hour and out again. A step is the zoom and
// one pass of the event loop, as a wheel turn gets: it takes in the finer reads that have landed
// (the step that takes one in pays for it), lays out the charts and paints the view once.
// paint_ms is a forced repaint after the step, outside its time: what the paint alone costs.
void BM_ZoomStepOfDays(benchmark::State& state) {
    LongRecording& recording = Recording(static_cast<int>(state.range(0)));
    CFormHistory view(recording.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, recording.id);
    CHistoryChart& chart = *view.Chart();
    const double whole = chart.RangeEnd() - chart.RangeStart();
    double factor = 0.8;
    double slowest = 0;
    double zoom = 0;
    double paint = 0;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        const double span = chart.RangeEnd() - chart.RangeStart();
        if ((factor < 1 && span < 3600 * 1000.0) || (factor > 1 && span >= whole)) {
            factor = 1 / factor;
        }
        const auto start = Clock::now();
        chart.ZoomBy(factor, (chart.RangeStart() + chart.RangeEnd()) / 2);
        zoom += since(start);
        QApplication::processEvents();
        slowest = std::max(slowest, since(start));
        state.PauseTiming();
        const auto repaint = Clock::now();
        Paint(view);
        paint += since(repaint);
        state.ResumeTiming();
    }
    const auto steps = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["slowest_ms"] = slowest;
    state.counters["zoom_ms"] = zoom / steps;
    state.counters["paint_ms"] = paint / steps;
}
BENCHMARK(BM_ZoomStepOfDays)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OpenDayRecording(benchmark::State& state) {
    Day& day = TheDay();
    for (auto _ : state) {
        CFormHistory view(day.Context());
        view.resize(1280, 860);
        view.show();
        QApplication::processEvents();
        if (!Show(view, day.id)) {
            state.SkipWithError("cannot read the recording");
        }
        Paint(view);
    }
}
BENCHMARK(BM_OpenDayRecording)->Unit(benchmark::kMillisecond)->Iterations(10);

void StepBench(benchmark::State& state, bool zoom) {
    Day& day = TheDay();
    CFormHistory view(day.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, day.id);
    CHistoryChart& chart = *view.Chart();
    // Zoomed to six hours, as a technician looks at an evening.
    chart.SetRange(chart.RangeStart(), chart.RangeStart() + 6 * 3600 * 1000.0);
    double step = (chart.RangeEnd() - chart.RangeStart()) / 40;
    int i = 0;
    for (auto _ : state) {
        if (zoom) {
            double anchor = (chart.RangeStart() + chart.RangeEnd()) / 2;
            chart.ZoomBy(i++ % 2 == 0 ? 0.8 : 1.25, anchor);
        } else {
            if (chart.RangeEnd() >= chart.Extent().second || chart.RangeStart() <= chart.Extent().first) {
                step = -step;
            }
            chart.PanBy(step);
        }
        Paint(view);
    }
}

void BM_PanStepAndRepaint(benchmark::State& state) {
    StepBench(state, false);
}
BENCHMARK(BM_PanStepAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ZoomStepAndRepaint(benchmark::State& state) {
    StepBench(state, true);
}
BENCHMARK(BM_ZoomStepAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_PanStepWholeDayAndRepaint(benchmark::State& state) {
    PanOverWholeRecording(state, TheDay());
}
BENCHMARK(BM_PanStepWholeDayAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(50);

// The two halves of a step on their own: working out the picture, and painting it.
void BM_PanStepWithoutRepaint(benchmark::State& state) {
    Day& day = TheDay();
    CFormHistory view(day.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, day.id);
    CHistoryChart& chart = *view.Chart();
    chart.SetRange(chart.RangeStart(), chart.RangeStart() + 6 * 3600 * 1000.0);
    double step = (chart.RangeEnd() - chart.RangeStart()) / 40;
    for (auto _ : state) {
        if (chart.RangeEnd() >= chart.Extent().second || chart.RangeStart() <= chart.Extent().first) {
            step = -step;
        }
        chart.PanBy(step);
    }
}
BENCHMARK(BM_PanStepWithoutRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);
void BM_RepaintOnly(benchmark::State& state) {
    Day& day = TheDay();
    CFormHistory view(day.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, day.id);
    CHistoryChart& chart = *view.Chart();
    chart.SetRange(chart.RangeStart(), chart.RangeStart() + 6 * 3600 * 1000.0);
    for (auto _ : state) {
        Paint(view);
    }
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
