// The picture of the bit chart: one red bar per tone over a dark green ground, a bit scale from 0
// to 15 and a tone scale from 0 to 512, at one pixel per tone whatever the width. Shared by the
// chart control, the record's channel page and the command-line tool's PNG; Qt Gui only, so it
// needs a QGuiApplication for its font (the offscreen platform will do). Any thread that owns the
// painter; nothing is kept between paints but the resolved font.
#pragma once

#include <QFont>
#include <QImage>
#include <cstdint>
#include <span>

class QPainter;

namespace xdsl {

// Where the scales of a chart `height` pixels high lie (the width changes nothing).
struct BitChartGeometry {
    static constexpr int kToneAxisX = 30;     // x of tone 0 and of the bit axis
    static constexpr int kToneAxisEnd = 550;  // the tone axis ends just before this x
    int baseline = 0;                         // y of bit level 0: height - 30
    int unit = 0;                             // pixels per bit: (height - 40) / 16, rounded down

    int LevelY(int level) const { return baseline - level * unit; }
    static int ToneX(int tone) { return kToneAxisX + tone; }
};
BitChartGeometry ChartGeometry(int height);

// Paints the whole chart into the rectangle (0, 0, width, height) of `painter`, clipped to it:
// the ground, then a bar for each entry of `bits` (tone i at x = 30 + i, a value of 0 drawing
// nothing, a value above 15 reaching above the scale), then the axes, ticks and labels.
void PaintBitChart(QPainter& painter, int width, int height, std::span<const uint16_t> bits);

// The labels' font: "Arial" (or the sans serif it resolves to), normal weight, the largest pixel
// size whose character cell (ascent plus descent) fits 13 pixels.
QFont BitChartFont();

// The chart as a `width` by `height` picture, exactly as the control shows it.
QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits);

}  // namespace xdsl
