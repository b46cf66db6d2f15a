#include "views/bit_chart_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace xdsl {
namespace {

const QColor kGround(0, 100, 0);
const QColor kBar(255, 0, 0);
const QColor kInk(0, 0, 0);

// The labels' font: a proportional sans serif asked for as "Arial" with a character cell (ascent
// plus descent) of 13 pixels, so an em of about 11 pixels.
constexpr int kCellHeight = 13;

struct ChartFont {
    QFont font;
    int ascent = 0;
    int cellHeight = 0;
};

const ChartFont& LabelFont() {
    static const ChartFont chartFont = [] {
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(QFont::Normal);
        // The largest pixel size whose cell fits the 13 pixels.
        for (int pixels = kCellHeight; pixels > 1; --pixels) {
            font.setPixelSize(pixels);
            if (QFontMetrics(font).height() <= kCellHeight) {
                break;
            }
        }
        QFontMetrics metrics(font);
        return ChartFont{font, metrics.ascent(), metrics.height()};
    }();
    return chartFont;
}

// The pixels of a line from `from` towards `to` along one axis, the end point left out: from..to-1
// going up the axis, to+1..from going down it. Returns the first pixel and the count.
std::pair<int, int> Span(int from, int to) {
    return from <= to ? std::pair(from, to - from) : std::pair(to + 1, from - to);
}

void HorizontalLine(QPainter& painter, int x0, int x1, int y) {
    auto [x, count] = Span(x0, x1);
    painter.fillRect(QRect(x, y, count, 1), kInk);
}

void VerticalLine(QPainter& painter, int x, int y0, int y1, const QColor& colour) {
    auto [y, count] = Span(y0, y1);
    painter.fillRect(QRect(x, y, 1, count), colour);
}

// Text with its top-left corner at (x, y), on an opaque cell of the ground colour.
void Label(QPainter& painter, const ChartFont& chartFont, const QFontMetrics& metrics, int x, int y,
           const QString& text) {
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), chartFont.cellHeight), kGround);
    painter.drawText(x, y + chartFont.ascent, text);
}

}  // namespace

QFont BitChartFont() {
    return LabelFont().font;
}

BitChartGeometry ChartGeometry(int height) {
    BitChartGeometry geometry;
    geometry.baseline = height - 30;
    geometry.unit = (height - 40) / 16;
    return geometry;
}

void PaintBitChart(QPainter& painter, int width, int height, std::span<const uint16_t> bits) {
    const BitChartGeometry g = ChartGeometry(height);
    painter.save();
    painter.setClipRect(QRect(0, 0, width, height), Qt::IntersectClip);
    painter.fillRect(QRect(0, 0, width, height), kGround);

    // Bars: from the value's level down to the baseline, which is left out. Tones past the right
    // edge are cut off there, as a tall bar is at the top edge.
    const size_t visible =
        std::min(bits.size(), static_cast<size_t>(std::max(0, width - BitChartGeometry::kToneAxisX)));
    for (size_t i = 0; i < visible; ++i) {
        int64_t top = g.baseline - static_cast<int64_t>(bits[i]) * g.unit;
        top = std::max<int64_t>(top, std::min(0, g.baseline));
        if (top < g.baseline) {
            VerticalLine(painter, BitChartGeometry::ToneX(static_cast<int>(i)), static_cast<int>(top), g.baseline,
                         kBar);
        }
    }

    const ChartFont& chartFont = LabelFont();
    const QFontMetrics metrics(chartFont.font);
    painter.setFont(chartFont.font);
    painter.setPen(kInk);
    HorizontalLine(painter, BitChartGeometry::kToneAxisX, BitChartGeometry::kToneAxisEnd, g.baseline);
    for (int level = 3; level <= 15; level += 3) {
        HorizontalLine(painter, BitChartGeometry::kToneAxisX, BitChartGeometry::kToneAxisX + 6, g.LevelY(level));
    }
    Label(painter, chartFont, metrics, 5, g.baseline - 12, QStringLiteral("0 Bit"));
    Label(painter, chartFont, metrics, 5, g.LevelY(3) - 10, QStringLiteral("3 Bit"));
    Label(painter, chartFont, metrics, 5, g.LevelY(6) - 10, QStringLiteral("6 Bit"));
    Label(painter, chartFont, metrics, 5, g.LevelY(9) - 10, QStringLiteral("9 Bit"));
    Label(painter, chartFont, metrics, 1, g.LevelY(12) - 10, QStringLiteral("12 Bit"));
    Label(painter, chartFont, metrics, 1, g.LevelY(15) + 5, QStringLiteral("15 Bit"));
    VerticalLine(painter, BitChartGeometry::kToneAxisX, g.LevelY(15), g.baseline, kInk);
    for (int tone = 64; tone <= 512; tone += 64) {
        int x = BitChartGeometry::ToneX(tone);
        VerticalLine(painter, x, g.baseline - 6, g.baseline, kInk);
    }
    for (int tone = 0; tone <= 512; tone += 64) {
        Label(painter, chartFont, metrics, tone + 24, g.baseline + 10, QString::number(tone));
    }
    painter.restore();
}

QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    QPainter painter(&image);
    PaintBitChart(painter, width, height, bits);
    return image;
}

}  // namespace xdsl
