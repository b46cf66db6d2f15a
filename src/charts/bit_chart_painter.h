// The picture of the bit chart: one red bar per tone over a dark green ground, a bit scale from 0
// to 15 and a tone scale from 0 to 512. A picture of fixed scale has one pixel per tone whatever
// its width (the command-line tool's PNG); a stretched one spreads the 512 tones over the width
// and the bit scale over the height it is given (the chart control on screen). Qt Gui only, so it
// needs a QGuiApplication for its font (the offscreen platform will do). Any thread that owns the
// painter; nothing is kept between paints but the resolved font.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

class QPainter;

namespace xdsl {

// The tone scale of a plot area `width` pixels wide (at least 512) from x0: tone i spans
// x0 + floor(i * width / 512) to x0 + floor((i + 1) * width / 512) - 1. The one mapping both ways,
// for painting and for a cursor that names the tone under the mouse.
struct ToneScale {
    static constexpr int kTones = 512;
    int x0 = 0;
    int width = kTones;

    // The first pixel of `tone` (0 to 512 and beyond; tone 512 is where the area ends).
    int ToneX(int tone) const { return x0 + static_cast<int>(static_cast<int64_t>(tone) * width / kTones); }
    // The tone whose span holds `x`, or -1 left of the area; at or past its end, 512 and beyond.
    int ToneAt(int x) const {
        return x < x0 ? -1 : static_cast<int>((static_cast<int64_t>(x - x0 + 1) * kTones - 1) / width);
    }
};

enum class ChartScale {
    OnePixelPerTone,  // the tones at one pixel each, the bit scale in whole pixels per bit
    Stretched,        // the tones spread over the width, the bit scale over the height
};

// Where the scales of a chart of `width` by `height` pixels lie.
struct BitChartGeometry {
    static constexpr int kToneAxisX = 30;    // x of tone 0 and of the bit axis
    static constexpr int kAxisOverhang = 8;  // the tone axis runs on this far past tone 512
    static constexpr int kRightMargin = 30;  // room right of a stretched area for the last label
    ToneScale tones;
    int baseline = 0;   // y of bit level 0: height - 30
    int unit = 0;       // whole pixels per bit at one pixel per tone: (height - 40) / 16
    int levelSpan = 0;  // pixels from level 0 to level 16: 16 * unit, or height - 40 stretched

    int LevelY(int level) const { return baseline - static_cast<int>(static_cast<int64_t>(level) * levelSpan / 16); }
    int ToneX(int tone) const { return tones.ToneX(tone); }
    int ToneAxisEnd() const { return tones.ToneX(ToneScale::kTones) + kAxisOverhang; }
};
BitChartGeometry ChartGeometry(int width, int height, ChartScale scale);
// At one pixel per tone, where the width changes nothing.
inline BitChartGeometry ChartGeometry(int height) {
    return ChartGeometry(0, height, ChartScale::OnePixelPerTone);
}

// Paints the whole chart into the rectangle (0, 0, width, height) of `painter`, clipped to it:
// the ground, then a bar for each entry of `bits` (tone i over its span of the tone scale, a value
// of 0 drawing nothing, a value above 15 reaching above the scale), then the axes, ticks and
// labels.
void PaintBitChart(QPainter& painter, int width, int height, std::span<const uint16_t> bits,
                   ChartScale scale = ChartScale::OnePixelPerTone);

// A second bit loading over the bars of the first, as a one-pixel outline of its own colour (the
// top of each tone and the steps between tones), with a legend that names both when given.
struct ChartOverlay {
    std::span<const uint16_t> bits;
    QString barsName;     // the legend's entry for the bars; no legend when both names are empty
    QString outlineName;  // and for the outline
};
inline constexpr QRgb kOverlayOutline = 0xFFFFFF00;  // yellow over the red bars and the green ground

// Paints the outline and the legend of `overlay` over a chart painted with geometry `g`, `width`
// pixels wide.
void PaintOverlay(QPainter& painter, const BitChartGeometry& g, int width, const ChartOverlay& overlay);

// The chart with the overlay, as a `width` by `height` picture.
QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits, ChartScale scale,
                      const ChartOverlay& overlay);

// A cursor over a chart painted with geometry `g` in a `width` by `height` area: a thin vertical
// line through the middle of `tone` and a box with `lines` beside it, held inside the area.
void PaintCursor(QPainter& painter, const BitChartGeometry& g, int width, int height, int tone,
                 const QStringList& lines);

// The labels' font: "Arial" (or the sans serif it resolves to), normal weight, the largest pixel
// size whose character cell (ascent plus descent) fits 13 pixels.
QFont BitChartFont();

// The chart as a `width` by `height` picture, as PaintBitChart paints it.
QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits,
                      ChartScale scale = ChartScale::OnePixelPerTone);

}  // namespace xdsl
