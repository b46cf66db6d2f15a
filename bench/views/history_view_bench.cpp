// The History view on a 24-hour recording (28,800 samples at 3 s, with link drops and silences):
// opening it (reading the recording and the first paint; target under 300 ms) and one pan or zoom
// step with its repaint (target under 16 ms), at a common desktop size, on the offscreen platform.
// The wall column includes the raster engine's helper threads; the CPU column is this thread's.
#include <QApplication>
#include <QGraphicsView>
#include <benchmark/benchmark.h>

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
    Day& day = TheDay();
    CFormHistory view(day.Context());
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    Show(view, day.id);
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
