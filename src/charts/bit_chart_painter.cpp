#include "charts/bit_chart_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace xdsl {
namespace {

const QColor kGround(0, 100, 0);
const QColor kBar(255, 0, 0);
const QColor kInk(0, 0, 0);
const QColor kOutline = QColor::fromRgb(kOverlayOutline);
const QColor kCursor(255, 255, 255);
const QColor kLabelBox(255, 255, 225);

// The labels' font: a proportional sans serif asked for as "Arial" with a character cell (ascent
// plus descent) of 13 pixels, so an em of about 11 pixels.
constexpr int kCellHeight = 13;

// A label laid out once, with its width.
struct Caption {
    QStaticText text;
    int width = 0;
};

struct ChartFont {
    QFont font;
    int cellHeight = 0;
    std::array<Caption, 6> bitCaptions;   // "0 Bit", "3 Bit", ... "15 Bit"
    std::array<Caption, 9> toneCaptions;  // "0", "64", ... "512"
};

// The font and the labels, resolved on first use and kept for the life of the process.
const ChartFont& LabelFont() {
    static const ChartFont chartFont = [] {
        ChartFont made;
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
        made.font = font;
        made.cellHeight = metrics.height();
        auto caption = [&](const QString& text) {
            Caption laidOut{QStaticText(text), metrics.horizontalAdvance(text)};
            laidOut.text.setTextFormat(Qt::PlainText);
            laidOut.text.prepare(QTransform(), font);
            return laidOut;
        };
        for (size_t k = 0; k < made.bitCaptions.size(); ++k) {
            made.bitCaptions[k] = caption(QStringLiteral("%1 Bit").arg(3 * k));
        }
        for (size_t k = 0; k < made.toneCaptions.size(); ++k) {
            made.toneCaptions[k] = caption(QString::number(64 * k));
        }
        return made;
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

void VerticalLine(QPainter& painter, int x, int y0, int y1) {
    auto [y, count] = Span(y0, y1);
    painter.fillRect(QRect(x, y, 1, count), kInk);
}

// A label with its top-left corner at (x, y), on an opaque cell of the ground colour.
void Label(QPainter& painter, const ChartFont& chartFont, const Caption& caption, int x, int y) {
    painter.fillRect(QRect(x, y, caption.width, chartFont.cellHeight), kGround);
    painter.drawStaticText(x, y, caption.text);
}

// The entries that start inside a chart `width` pixels wide; the others lie past its right edge.
std::span<const uint16_t> VisibleBits(const BitChartGeometry& g, std::span<const uint16_t> bits, int width) {
    const int last = g.tones.ToneAt(width - 1);
    return bits.first(std::min(bits.size(), static_cast<size_t>(std::max(0, last + 1))));
}

// The top row of a bar `level` bits high, held at the top edge of the chart (never below the
// baseline, so a chart too low for its scales draws no bars).
int LevelTop(const BitChartGeometry& g, int level) {
    int64_t y = g.baseline - static_cast<int64_t>(level) * g.levelSpan / 16;
    return static_cast<int>(std::max<int64_t>(y, std::min(0, g.baseline)));
}

// Paints the bars as the fewest rectangles that cover them: a raster painter fills a wide, short
// rectangle much faster than many one-pixel columns. The outline is cut into horizontal layers
// with a stack of open layers (their first tone and level), each closed when a lower bar ends it;
// every pixel is covered exactly as its own bar covers it.
void PaintBars(QPainter& painter, const BitChartGeometry& g, std::span<const uint16_t> bits) {
    struct Layer {
        int firstTone;
        int level;
    };
    std::vector<Layer> open;
    const int count = static_cast<int>(bits.size());
    for (int tone = 0; tone <= count; ++tone) {
        int level = tone < count ? bits[static_cast<size_t>(tone)] : 0;
        int firstTone = tone;
        while (!open.empty() && open.back().level > level) {
            Layer layer = open.back();
            open.pop_back();
            int below = std::max(level, open.empty() ? 0 : open.back().level);
            int top = LevelTop(g, layer.level);
            int bottom = LevelTop(g, below);
            if (top < bottom) {
                const int left = g.ToneX(layer.firstTone);
                painter.fillRect(QRect(left, top, g.ToneX(tone) - left, bottom - top), kBar);
            }
            firstTone = layer.firstTone;
        }
        if (level > 0 && (open.empty() || open.back().level < level)) {
            open.push_back({firstTone, level});
        }
    }
}

// Axes, ticks and labels, in black over what is there.
void PaintScales(QPainter& painter, const BitChartGeometry& g) {
    const ChartFont& font = LabelFont();
    const auto& bit = font.bitCaptions;
    painter.setFont(font.font);
    painter.setPen(kInk);
    HorizontalLine(painter, BitChartGeometry::kToneAxisX, g.ToneAxisEnd(), g.baseline);
    for (int level = 3; level <= 15; level += 3) {
        HorizontalLine(painter, BitChartGeometry::kToneAxisX, BitChartGeometry::kToneAxisX + 6, g.LevelY(level));
    }
    Label(painter, font, bit[0], 5, g.baseline - 12);
    Label(painter, font, bit[1], 5, g.LevelY(3) - 10);
    Label(painter, font, bit[2], 5, g.LevelY(6) - 10);
    Label(painter, font, bit[3], 5, g.LevelY(9) - 10);
    Label(painter, font, bit[4], 1, g.LevelY(12) - 10);
    Label(painter, font, bit[5], 1, g.LevelY(15) + 5);
    VerticalLine(painter, BitChartGeometry::kToneAxisX, g.LevelY(15), g.baseline);
    for (int tone = 64; tone <= 512; tone += 64) {
        VerticalLine(painter, g.ToneX(tone), g.baseline - 6, g.baseline);
    }
    for (size_t k = 0; k < font.toneCaptions.size(); ++k) {
        int tone = static_cast<int>(64 * k);
        Label(painter, font, font.toneCaptions[k], g.ToneX(tone) - 6, g.baseline + 10);
    }
}

// The size of a box of text lines in the labels' font, with room for a key `swatch` pixels wide
// before each line (0: no keys).
QSize TextBoxSize(const QStringList& lines, int swatch) {
    const QFontMetrics metrics(LabelFont().font);
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    return QSize(width + swatch + 8, static_cast<int>(lines.size()) * LabelFont().cellHeight + 6);
}

// The box at `at`: a black border round a light ground, each line's key painted by `paintKey`.
void PaintTextBox(QPainter& painter, QPoint at, const QStringList& lines, int swatch,
                  const std::function<void(int line, QRect key)>& paintKey) {
    const ChartFont& font = LabelFont();
    const QSize size = TextBoxSize(lines, swatch);
    const QRect box(at, size);
    painter.fillRect(box, kInk);
    painter.fillRect(box.adjusted(1, 1, -1, -1), kLabelBox);
    painter.setFont(font.font);
    painter.setPen(kInk);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const int top = box.top() + 3 + i * font.cellHeight;
        if (swatch > 0) {
            paintKey(i, QRect(box.left() + 4, top + 2, swatch - 4, font.cellHeight - 4));
        }
        painter.drawText(QRect(box.left() + 4 + swatch, top, size.width() - 8 - swatch, font.cellHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
}

}  // namespace

void PaintOverlay(QPainter& painter, const BitChartGeometry& g, int width, const ChartOverlay& overlay) {
    const std::span<const uint16_t> bits = VisibleBits(g, overlay.bits, width);
    // Each tone's top edge, and at each boundary a step from the level before to this one.
    int previousTop = g.baseline;
    for (size_t i = 0; i <= bits.size(); ++i) {
        const int tone = static_cast<int>(i);
        const int top = i < bits.size() && bits[i] > 0 ? LevelTop(g, bits[i]) : g.baseline;
        const int x = g.ToneX(tone);
        if (top != previousTop) {
            const int from = std::min(top, previousTop);
            painter.fillRect(QRect(x, from, 1, std::max(top, previousTop) - from + 1), kOutline);
        }
        if (i < bits.size() && top < g.baseline) {
            painter.fillRect(QRect(x, top, g.ToneX(tone + 1) - x, 1), kOutline);
        }
        previousTop = top;
    }
    if (overlay.barsName.isEmpty() && overlay.outlineName.isEmpty()) {
        return;
    }
    const QStringList lines = {overlay.barsName, overlay.outlineName};
    constexpr int kSwatch = 18;
    const QSize size = TextBoxSize(lines, kSwatch);
    const QPoint at(std::max(BitChartGeometry::kToneAxisX + 10, g.ToneX(ToneScale::kTones) - size.width()), 4);
    PaintTextBox(painter, at, lines, kSwatch, [&](int line, QRect key) {
        if (line == 0) {
            painter.fillRect(key, kBar);
        } else {
            // The outline's key: its colour round the ground, two pixels wide to stand out.
            painter.fillRect(key, kOutline);
            painter.fillRect(key.adjusted(2, 2, -2, -2), kGround);
        }
    });
}

void PaintCursor(QPainter& painter, const BitChartGeometry& g, int width, int height, int tone,
                 const QStringList& lines) {
    const int left = g.ToneX(tone);
    const int x = left + (g.ToneX(tone + 1) - left - 1) / 2;
    painter.fillRect(QRect(x, 0, 1, std::max(0, g.baseline)), kCursor);
    const QSize size = TextBoxSize(lines, 0);
    // Right of the line, or left of it where the box would leave the chart.
    int boxX = x + 6;
    if (boxX + size.width() > width) {
        boxX = std::max(0, x - 6 - size.width());
    }
    const int boxY = std::clamp(height / 3, 0, std::max(0, height - size.height()));
    PaintTextBox(painter, QPoint(boxX, boxY), lines, 0, {});
}

QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits, ChartScale scale,
                      const ChartOverlay& overlay) {
    QImage image = RenderBitChart(width, height, bits, scale);
    if (!image.isNull()) {
        QPainter painter(&image);
        PaintOverlay(painter, ChartGeometry(width, height, scale), width, overlay);
    }
    return image;
}

QFont BitChartFont() {
    return LabelFont().font;
}

BitChartGeometry ChartGeometry(int width, int height, ChartScale scale) {
    BitChartGeometry geometry;
    geometry.tones.x0 = BitChartGeometry::kToneAxisX;
    geometry.baseline = height - 30;
    geometry.unit = (height - 40) / 16;
    geometry.levelSpan = 16 * geometry.unit;
    if (scale == ChartScale::Stretched) {
        geometry.tones.width =
            std::max(ToneScale::kTones, width - BitChartGeometry::kToneAxisX - BitChartGeometry::kRightMargin);
        geometry.levelSpan = geometry.unit > 0 ? height - 40 : 0;
    }
    return geometry;
}

void PaintBitChart(QPainter& painter, int width, int height, std::span<const uint16_t> bits, ChartScale scale) {
    const BitChartGeometry g = ChartGeometry(width, height, scale);
    painter.save();
    painter.setClipRect(QRect(0, 0, width, height), Qt::IntersectClip);
    painter.fillRect(QRect(0, 0, width, height), kGround);
    if (g.unit > 0) {
        PaintBars(painter, g, VisibleBits(g, bits, width));
    }
    PaintScales(painter, g);
    painter.restore();
}

QImage RenderBitChart(int width, int height, std::span<const uint16_t> bits, ChartScale scale) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    // The same picture as PaintBitChart, with the ground and the bars written straight into the
    // picture: much quicker than a painter's one-pixel columns. A bar covers row y when its value
    // reaches the level of that row, so all the rows of one level are alike: each is made once.
    const BitChartGeometry g = ChartGeometry(width, height, scale);
    std::span<const uint16_t> visible = VisibleBits(g, bits, width);
    const QRgb ground = kGround.rgb();
    const QRgb bar = kBar.rgb();
    const size_t stride = static_cast<size_t>(image.bytesPerLine()) / sizeof(QRgb);
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    std::vector<QRgb> row(static_cast<size_t>(width), ground);
    int rowLevel = 0;  // the level `row` shows; 0 is the bare ground
    for (int y = 0; y < height; ++y) {
        // The lowest value whose bar reaches row y: its top lies at or above y.
        int level = y < g.baseline && g.unit > 0
                        ? static_cast<int>((16 * static_cast<int64_t>(g.baseline - y) + g.levelSpan - 1) / g.levelSpan)
                        : 0;
        if (level != rowLevel) {
            rowLevel = level;
            std::fill(row.begin(), row.end(), ground);
            for (size_t i = 0; i < visible.size() && level > 0; ++i) {
                if (visible[i] >= level) {
                    const int tone = static_cast<int>(i);
                    std::fill(row.begin() + g.ToneX(tone), row.begin() + std::min(width, g.ToneX(tone + 1)), bar);
                }
            }
        }
        std::copy(row.begin(), row.end(), pixels + static_cast<size_t>(y) * stride);
    }
    QPainter painter(&image);
    PaintScales(painter, g);
    return image;
}

}  // namespace xdsl
