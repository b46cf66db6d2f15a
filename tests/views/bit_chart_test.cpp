// The chart control: its border, its picture inside it, and the owner's array it draws.
#include "views/bit_chart.h"

#include <gtest/gtest.h>
#include <vector>

#include "views/bit_chart_painter.h"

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

}  // namespace
}  // namespace xdsl
