// Painting the bit chart with 512 bars at 640 x 580 pixels, off-screen as the control does
// (target: under 1 ms), and into a picture that already exists.
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <vector>

#include "charts/bit_chart_painter.h"

namespace {

std::vector<uint16_t> FullTable() {
    std::vector<uint16_t> bits(512);
    for (size_t i = 0; i < bits.size(); ++i) {
        // The first 32 entries stay empty; from there 7i mod 14 is 0 for even i and 7 for odd, so
        // the bars alternate: entry 32 gets 2, entry 33 gets 9.
        bits[i] = static_cast<uint16_t>(i < 32 ? 0 : 2 + (i * 7) % 14);
    }
    return bits;
}

void BM_RenderBitChart640x580(benchmark::State& state) {
    const std::vector<uint16_t> bits = FullTable();
    for (auto _ : state) {
        // A new picture is returned on each pass, so its creation and release count in the time,
        // unlike in the benchmark below.
        QImage image = xdsl::RenderBitChart(640, 580, bits);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderBitChart640x580)->Unit(benchmark::kMicrosecond);

void BM_PaintBitChartIntoExistingImage(benchmark::State& state) {
    const std::vector<uint16_t> bits = FullTable();
    QImage image(640, 580, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        xdsl::PaintBitChart(painter, 640, 580, bits);
        // Ends painting before the pixels are read, inside the timed pass.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintBitChartIntoExistingImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin on construction;
    // overrides any value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
