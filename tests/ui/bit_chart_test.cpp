// The chart control: its border, its picture inside it, and the owner's array it draws.
#include "ui/bit_chart.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

#include "charts/bit_chart_painter.h"

namespace xdsl {
namespace {

TEST(BitChartTest, ShowsTheOwnersArrayInsideAOnePixelBlackBorder) {
    CBitChart chart;
    chart.resize(402, 302);
    EXPECT_EQ(chart.ClientRect(), QRect(1, 1, 400, 300));
    EXPECT_EQ(chart.focusPolicy(), Qt::StrongFocus);  // for the cursor's keys
    EXPECT_EQ(chart.CursorTone(), -1);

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

TEST(BitChartTest, CursorNamesTheToneUnderXWithTheChartsMappingAtEveryWidth) {
    CBitChart chart;
    for (int width : {514, 602, 1000, 1737}) {
        SCOPED_TRACE(width);
        chart.resize(width + 2, 302);
        const QRect client = chart.ClientRect();
        const BitChartGeometry g = ChartGeometry(client.width(), client.height(), ChartScale::Stretched);
        // x in the chart's coordinates: the client area starts one pixel in.
        EXPECT_EQ(chart.ToneUnderX(client.left() + g.ToneX(0) - 1), -1);
        for (int tone : {0, 1, 38, 255, 511}) {
            EXPECT_EQ(chart.ToneUnderX(client.left() + g.ToneX(tone)), tone);
            EXPECT_EQ(chart.ToneUnderX(client.left() + g.ToneX(tone + 1) - 1), tone);
        }
        EXPECT_EQ(chart.ToneUnderX(client.left() + g.ToneX(512)), -1);  // past the last tone
    }

    // The mouse puts the cursor on the tone under it; leaving takes it away.
    chart.resize(1026, 302);
    chart.show();
    std::vector<uint16_t> bits(512, 0);
    bits[38] = 12;
    chart.SetBits(&bits);
    QSignalSpy moved(&chart, &CBitChart::CursorMoved);
    const BitChartGeometry g = ChartGeometry(1024, 300, ChartScale::Stretched);
    QTest::mouseMove(&chart, QPoint(1 + g.ToneX(38) + 1, 150));
    EXPECT_EQ(chart.CursorTone(), 38);
    EXPECT_EQ(chart.CursorLabel(), (QStringList{"Channel 39", "12 bits"}));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 38);
    // The cursor is drawn over the chart: a line through the middle of its tone.
    const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.copy(chart.ClientRect()), RenderBitChart(1024, 300, bits, ChartScale::Stretched));
    EXPECT_EQ(shown.pixel(1 + g.ToneX(38), 20) | 0xFF000000u, qRgb(255, 255, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.CursorTone(), -1);
    EXPECT_TRUE(chart.CursorLabel().isEmpty());
}

TEST(BitChartTest, KeysMoveTheCursorOverTheLoadedTones) {
    CBitChart chart;
    chart.resize(602, 302);
    // Nothing loaded: the keys have nothing to move to.
    QTest::keyClick(&chart, Qt::Key_Right);
    EXPECT_EQ(chart.CursorTone(), -1);

    std::vector<uint16_t> bits = {0, 1, 7};
    chart.SetBits(&bits);
    struct Step {
        Qt::Key key;
        int tone;
    };
    const Step steps[] = {{Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2},
                          {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_End, 2},   {Qt::Key_Left, 1}};
    for (const Step& step : steps) {
        QTest::keyClick(&chart, step.key);
        EXPECT_EQ(chart.CursorTone(), step.tone) << step.key;
    }
    EXPECT_EQ(chart.CursorLabel(), (QStringList{"Channel 2", "1 bit"}));

    // Two arrays: End goes to the last tone of the longer, the label names both.
    std::vector<uint16_t> outline = {3, 3, 3, 5, 9};
    chart.SetOverlay(&outline, "before", "after", "A", "B");
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.CursorTone(), 4);
    EXPECT_EQ(chart.CursorLabel(), (QStringList{"Channel 5", "A: no value", "B: 9 bits"}));
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(chart.CursorLabel(), (QStringList{"Channel 1", "A: 0 bits", "B: 3 bits"}));
}

}  // namespace
}  // namespace xdsl
