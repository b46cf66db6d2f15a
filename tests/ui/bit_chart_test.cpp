// The chart control: its border, its picture inside it, and the owner's array it draws.
#include "ui/bit_chart.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

#include "charts/bit_chart_painter.h"

namespace xdsl {
namespace {

TEST(BitChartTest, ShowsTheOwnersArrayInsideAOnePixelBlackBorder) {
    CBitChart chart;
    chart.resize(402, 302);
    EXPECT_EQ(chart.ClientRect(), QRect(1, 1, 400, 300));
    EXPECT_FALSE(chart.isEnabled());
    EXPECT_EQ(chart.focusPolicy(), Qt::NoFocus);

    std::vector<uint16_t> bits(512, 0);
    bits[100] = 9;
    chart.SetBits(&bits);
    EXPECT_EQ(chart.Bits(), &bits);
    QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(chart.ClientRect()), RenderBitChart(400, 300, bits, ChartScale::Stretched));
    for (QPoint corner : {QPoint(0, 0), QPoint(401, 0), QPoint(0, 301), QPoint(401, 301), QPoint(200, 0)}) {
        EXPECT_EQ(shown.pixel(corner) | 0xFF000000u, qRgb(0, 0, 0));
    }

    // The owner changed its array: the next paint shows the new values; no array, no bars.
    bits[100] = 0;
    shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(chart.ClientRect()), RenderBitChart(400, 300, {}, ChartScale::Stretched));
    chart.SetBits(nullptr);
    bits[100] = 9;
    shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(chart.ClientRect()), RenderBitChart(400, 300, {}, ChartScale::Stretched));
}

TEST(BitChartTest, AtScaleTwoTheBorderIsWholeAndTheChartLeavesNoPixelUnpainted) {
    CBitChart chart;
    chart.resize(402, 302);
    std::vector<uint16_t> bits(512, 7);
    chart.SetBits(&bits);
    // The chart paints every pixel itself (opaque paint events): on a picture of a colour the chart
    // never uses, any pixel it left would show.
    const QRgb unpainted = qRgb(255, 0, 255);
    const QRgb black = qRgb(0, 0, 0);
    auto pixel = [](const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; };
    QImage shown(chart.size() * 2, QImage::Format_RGB32);
    shown.setDevicePixelRatio(2);
    shown.fill(unpainted);
    chart.render(&shown);
    int left = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            ASSERT_NE(pixel(shown, x, y), unpainted) << x << "," << y;
        }
        // The border: the two device pixels of each logical one, black all down both sides.
        for (int x : {0, 1, shown.width() - 2, shown.width() - 1}) {
            left += pixel(shown, x, y) == black ? 1 : 0;
        }
    }
    EXPECT_EQ(left, 4 * shown.height());
    for (int x = 0; x < shown.width(); ++x) {
        for (int y : {0, 1, shown.height() - 2, shown.height() - 1}) {
            ASSERT_EQ(pixel(shown, x, y), black) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace xdsl
