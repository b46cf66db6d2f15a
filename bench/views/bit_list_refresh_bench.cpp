// A bit-table refresh of the channel-bit view: the snapshot of 512 entries, the 512 rows of the
// list and the chart's invalidation (target: under 5 ms); and the same followed by the repaint of
// the list and the chart that it causes.
#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <vector>

#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/window_registry.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "ui/bit_chart.h"
#include "views/form_channel_bit.h"

namespace {

using namespace xdsl;

// Two tables that differ in every entry, so each refresh changes every row.
std::vector<uint16_t> Table(int phase) {
    std::vector<uint16_t> bits(512);
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<uint16_t>((i + static_cast<size_t>(phase)) % 16);
    }
    return bits;
}

enum class Repaint { None, Window, List, Chart };

void Refresh(benchmark::State& state, Repaint repaint) {
    test::CFakeFrameServices frame;
    test::CManualTimers timers;
    CFormChannelBit view(ViewContext{frame, timers});
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    const std::vector<uint16_t> tables[] = {Table(0), Table(1)};
    int phase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CLinkManager::Instance()->ReplaceBits(tables[phase]);
        phase = 1 - phase;
        state.ResumeTiming();
        DeliverBitsRefresh(view.Window());
        switch (repaint) {
            case Repaint::None:
                break;
            case Repaint::Window:
                view.repaint();
                break;
            case Repaint::List:
                view.List()->viewport()->repaint();
                break;
            case Repaint::Chart:
                view.Chart()->repaint();
                break;
        }
    }
}

void BM_ChannelBitRefresh(benchmark::State& state) {
    Refresh(state, Repaint::None);
}
BENCHMARK(BM_ChannelBitRefresh)->Unit(benchmark::kMicrosecond);

void BM_ChannelBitRefreshAndRepaintWindow(benchmark::State& state) {
    Refresh(state, Repaint::Window);
}
BENCHMARK(BM_ChannelBitRefreshAndRepaintWindow)->Unit(benchmark::kMicrosecond);

void BM_ChannelBitRefreshAndRepaintList(benchmark::State& state) {
    Refresh(state, Repaint::List);
}
BENCHMARK(BM_ChannelBitRefreshAndRepaintList)->Unit(benchmark::kMicrosecond);

void BM_ChannelBitRefreshAndRepaintChart(benchmark::State& state) {
    Refresh(state, Repaint::Chart);
}
BENCHMARK(BM_ChannelBitRefreshAndRepaintChart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
