// The chart's picture, pixel by pixel where the layout fixes it.
#include "charts/bit_chart_painter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace xdsl {
namespace {

const QRgb kGround = qRgb(0, 100, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);

// 400 pixels high: a bit is 22 pixels, the baseline at 370, the 15-bit tick at 40.
constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kBase = 370;
constexpr int kUnit = 22;

QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (Pixel(image, x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// Pixels that are neither ground nor bar: the ink of text and lines.
bool IsInk(QRgb pixel) {
    return (pixel | 0xFF000000u) != kGround && (pixel | 0xFF000000u) != kRed;
}

TEST(BitChartPainterTest, GeometryFollowsTheHeightOnly) {
    struct Case {
        int height;
        int baseline;
        int unit;
    };
    const Case cases[] = {{400, 370, 22}, {580, 550, 33}, {618, 588, 36}, {55, 25, 0}};
    for (const Case& c : cases) {
        BitChartGeometry g = ChartGeometry(c.height);
        EXPECT_EQ(g.baseline, c.baseline) << c.height;
        EXPECT_EQ(g.unit, c.unit) << c.height;
    }
    EXPECT_EQ(ChartGeometry(400).LevelY(15), 40);
}

TEST(BitChartPainterTest, ToneUnderXAndXOfToneAgreeAtEveryWidth) {
    struct Case {
        int width;
        int x;
        int tone;
    };
    // x0 = 30; tone i spans 30 + floor(i * w / 512) to 30 + floor((i + 1) * w / 512) - 1.
    const Case cases[] = {
        {512, 29, -1}, {512, 30, 0},    {512, 31, 1},      {512, 541, 511}, {512, 542, 512}, {1024, 30, 0},
        {1024, 31, 0}, {1024, 32, 1},   {1024, 1053, 511}, {700, 30, 0},    {700, 31, 1},    {700, 32, 2},
        {700, 33, 2},  {700, 729, 511}, {700, 730, 512},   {513, 540, 510}, {513, 542, 511}, {513, 543, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "w " << c.width << " x " << c.x);
        const ToneScale scale{30, c.width};
        EXPECT_EQ(scale.ToneAt(c.x), c.tone);
    }
    // Both ways over every pixel of a few widths: each tone's span is where ToneAt names it, and
    // the spans tile the area without gaps.
    for (int width : {512, 513, 700, 1023, 1024, 1900}) {
        SCOPED_TRACE(width);
        const ToneScale scale{30, width};
        EXPECT_EQ(scale.ToneX(0), 30);
        EXPECT_EQ(scale.ToneX(512), 30 + width);
        for (int tone = 0; tone < 512; ++tone) {
            ASSERT_LT(scale.ToneX(tone), scale.ToneX(tone + 1)) << tone;
            ASSERT_EQ(scale.ToneAt(scale.ToneX(tone)), tone);
            ASSERT_EQ(scale.ToneAt(scale.ToneX(tone + 1) - 1), tone);
        }
    }
}

TEST(BitChartPainterTest, StretchedChartSpreadsTonesOverTheWidthAndBitsOverTheHeight) {
    constexpr int width = 1100;
    constexpr int height = 500;
    const BitChartGeometry g = ChartGeometry(width, height, ChartScale::Stretched);
    EXPECT_EQ(g.tones.width, width - 60);
    EXPECT_EQ(g.LevelY(16), height - 30 - (height - 40));
    EXPECT_EQ(g.LevelY(8), height - 30 - (height - 40) / 2);
    // At or below the least width, the picture is the one of fixed scale.
    EXPECT_EQ(ChartGeometry(572, height, ChartScale::Stretched).tones.width, 512);

    std::vector<uint16_t> bits(512, 0);
    bits[100] = 8;
    const QImage image = RenderBitChart(width, height, bits, ChartScale::Stretched);
    const int top = g.LevelY(8);
    for (int x = g.ToneX(100); x < g.ToneX(101); ++x) {
        EXPECT_EQ(Pixel(image, x, top), kRed) << x;
        EXPECT_EQ(Pixel(image, x, top - 1), kGround) << x;
    }
    EXPECT_EQ(Pixel(image, g.ToneX(100) - 1, top), kGround);
    EXPECT_EQ(Pixel(image, g.ToneX(101), top), kGround);
    // The painter's picture is the same.
    QImage painted(width, height, QImage::Format_RGB32);
    QPainter painter(&painted);
    PaintBitChart(painter, width, height, bits, ChartScale::Stretched);
    painter.end();
    EXPECT_EQ(painted, image);
}

TEST(BitChartPainterTest, OverlayOutlinesTheSecondLoadingOverTheBars) {
    std::vector<uint16_t> bars(512, 0);
    bars[100] = 8;
    std::vector<uint16_t> outline(512, 0);
    outline[100] = 4;
    outline[300] = 10;
    const QImage plain = RenderBitChart(kWidth, kHeight, bars);
    const QImage image =
        RenderBitChart(kWidth, kHeight, bars, ChartScale::OnePixelPerTone, ChartOverlay{outline, {}, {}});
    const BitChartGeometry g = ChartGeometry(kHeight);
    const QRgb yellow = kOverlayOutline | 0xFF000000u;
    // The top of each outlined tone, over a bar or over the ground, and the steps beside it.
    EXPECT_EQ(Pixel(image, g.ToneX(100), g.LevelY(4)), yellow);
    EXPECT_EQ(Pixel(image, g.ToneX(300), g.LevelY(10)), yellow);
    EXPECT_EQ(Pixel(image, g.ToneX(300), g.LevelY(5)), yellow);
    EXPECT_EQ(Pixel(image, g.ToneX(301), g.LevelY(5)), yellow);
    EXPECT_EQ(Pixel(image, g.ToneX(299), g.LevelY(5)), kGround);
    EXPECT_EQ(Pixel(image, g.ToneX(100), g.LevelY(6)), kRed);  // the bar shows through
    // Without names there is no legend: away from the outline the picture is the plain one.
    EXPECT_EQ(image.copy(0, 0, kWidth, 30), plain.copy(0, 0, kWidth, 30));
    const QImage named = RenderBitChart(kWidth, kHeight, bars, ChartScale::OnePixelPerTone,
                                        ChartOverlay{outline, QStringLiteral("a \u00b7 No.1"), QStringLiteral("b")});
    EXPECT_NE(named.copy(0, 0, kWidth, 30), plain.copy(0, 0, kWidth, 30));
}

TEST(BitChartPainterTest, AxesAndTicksLieWhereTheLayoutPutsThemWithEndPointsLeftOut) {
    QImage image = RenderBitChart(kWidth, kHeight, {});
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(Pixel(image, kWidth - 1, 0), kGround);
    // Tone axis from x 30 up to 549.
    for (int x = 30; x < 550; ++x) {
        ASSERT_EQ(Pixel(image, x, kBase), kBlack) << x;
    }
    EXPECT_EQ(Pixel(image, 550, kBase), kGround);
    EXPECT_EQ(Pixel(image, 29, kBase), kGround);
    // Bit axis from the 15-bit level down to the row above the baseline.
    for (int y = 40; y < kBase; ++y) {
        ASSERT_EQ(Pixel(image, 30, y), kBlack) << y;
    }
    EXPECT_EQ(Pixel(image, 30, 39), kGround);
    // Bit ticks: x 30 to 35 at levels 3 to 15.
    for (int level = 3; level <= 15; level += 3) {
        int y = kBase - level * kUnit;
        EXPECT_EQ(Pixel(image, 35, y), kBlack) << level;
        EXPECT_EQ(Pixel(image, 36, y), kGround) << level;
        EXPECT_EQ(Pixel(image, 35, y - 1), kGround) << level;
    }
    // Tone ticks: 6 pixels above the baseline at 94 + 64k.
    for (int x = 94; x <= 542; x += 64) {
        EXPECT_EQ(Pixel(image, x, kBase - 6), kBlack) << x;
        EXPECT_EQ(Pixel(image, x, kBase - 1), kBlack) << x;
        EXPECT_EQ(Pixel(image, x, kBase - 7), kGround) << x;
        EXPECT_EQ(Pixel(image, x + 1, kBase - 1), kGround) << x;
    }
    // Without bars there is no red at all.
    EXPECT_FALSE(HasColour(image, kRed));
}

TEST(BitChartPainterTest, BarsRunFromTheirLevelDownToTheBaselineOnePixelPerTone) {
    std::vector<uint16_t> bits(512, 0);
    bits[0] = 15;   // under the bit axis, which is drawn later
    bits[10] = 5;   // x 40
    bits[11] = 0;   // nothing
    bits[12] = 17;  // above the scale, cut off at the top edge
    bits[511] = 1;  // the last bar, just left of the last tick
    QImage image = RenderBitChart(kWidth, kHeight, bits);

    EXPECT_EQ(Pixel(image, 30, kBase - 1), kBlack);
    EXPECT_EQ(Pixel(image, 30, kBase - 15 * kUnit - 1), kGround);  // tone 0's bar stops at the axis top too
    EXPECT_EQ(Pixel(image, 40, kBase - 5 * kUnit), kRed);
    EXPECT_EQ(Pixel(image, 40, kBase - 1), kRed);
    EXPECT_EQ(Pixel(image, 40, kBase - 5 * kUnit - 1), kGround);
    EXPECT_EQ(Pixel(image, 40, kBase), kBlack);
    EXPECT_EQ(Pixel(image, 41, kBase - 1), kGround);
    EXPECT_EQ(Pixel(image, 42, 0), kRed);
    EXPECT_EQ(Pixel(image, 541, kBase - kUnit), kRed);
    EXPECT_EQ(Pixel(image, 541, kBase - kUnit - 1), kGround);
    EXPECT_EQ(Pixel(image, 542, kBase - kUnit), kGround);
    for (int x = 543; x < kWidth; ++x) {
        ASSERT_NE(Pixel(image, x, kBase - 1), kRed) << x;
    }
}

TEST(BitChartPainterTest, EntriesFromTone512OnAreDrawnAllTheSameAndNoTableEqualsAllZeros) {
    std::vector<uint16_t> bits(600, 2);
    QImage image = RenderBitChart(kWidth, kHeight, bits);
    EXPECT_EQ(Pixel(image, 30 + 520, kBase - 1), kRed);
    EXPECT_EQ(Pixel(image, 30 + 569, kBase - 2 * kUnit), kRed);

    std::vector<uint16_t> zeros(512, 0);
    EXPECT_EQ(RenderBitChart(kWidth, kHeight, zeros), RenderBitChart(kWidth, kHeight, {}));
}

TEST(BitChartPainterTest, LabelsHangFromTheirTopLeftCornersInTheSmallSansFont) {
    QFont font = BitChartFont();
    QFontMetrics metrics(font);
    EXPECT_LE(metrics.height(), 13);
    EXPECT_GE(metrics.height(), 11);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(QFontInfo(font).fixedPitch());

    QImage image = RenderBitChart(kWidth, kHeight, {});
    struct Label {
        const char* text;
        int x;
        int y;
    };
    const Label labels[] = {
        {"0 Bit", 5, kBase - 12},
        {"3 Bit", 5, kBase - 3 * kUnit - 10},
        {"9 Bit", 5, kBase - 9 * kUnit - 10},
        {"12 Bit", 1, kBase - 12 * kUnit - 10},
        {"15 Bit", 1, kBase - 15 * kUnit + 5},
        {"0", 24, kBase + 10},
        {"512", 536, kBase + 10},
    };
    for (const Label& label : labels) {
        SCOPED_TRACE(label.text);
        int width = metrics.horizontalAdvance(label.text);
        // Ink inside the cell, none in the rows just above it (text drawn from its top, not its baseline).
        bool inside = false;
        bool above = false;
        for (int x = label.x; x < label.x + width; ++x) {
            for (int y = label.y; y < label.y + metrics.height(); ++y) {
                inside = inside || IsInk(image.pixel(x, y));
            }
            for (int y = label.y - 3; y < label.y; ++y) {
                above = above || (x < 30 && IsInk(image.pixel(x, y)));
            }
        }
        EXPECT_TRUE(inside);
        EXPECT_FALSE(above);
    }
}

TEST(BitChartPainterTest, PaintsIntoAnyPainterWithinItsOwnRectangleExactlyAsTheRenderedPicture) {
    std::vector<uint16_t> varied(700);
    for (size_t i = 0; i < varied.size(); ++i) {
        varied[i] = static_cast<uint16_t>((i * 7) % 19);  // zeros, every level, some above the scale
    }
    struct Case {
        int width;
        int height;
        std::vector<uint16_t> bits;
    };
    const Case cases[] = {
        {kWidth, kHeight, std::vector<uint16_t>(512, 40)},  // far above the scale
        {kWidth, kHeight, varied},
        {743, 618, varied},
        {300, 200, varied},    // narrower than the tones
        {kWidth, 45, varied},  // too low for a bit scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage page(c.width + 100, c.height + 100, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.translate(50, 60);
            PaintBitChart(painter, c.width, c.height, c.bits);
        }
        // Nothing outside the chart's rectangle, even from bars above the scale.
        EXPECT_EQ(page.pixel(49, 59) | 0xFF000000u, qRgb(255, 255, 255));
        EXPECT_EQ(page.pixel(50 + 40, 59) | 0xFF000000u, qRgb(255, 255, 255));
        EXPECT_EQ(page.pixel(50 + c.width, 60 + c.height / 2) | 0xFF000000u, qRgb(255, 255, 255));
        EXPECT_EQ(page.copy(50, 60, c.width, c.height), RenderBitChart(c.width, c.height, c.bits));
    }
}

}  // namespace
}  // namespace xdsl
