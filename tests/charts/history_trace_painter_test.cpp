// One History chart's picture painted into an image: the shaded gap, a dense trace broken at the
// gap, a sample alone as a dot, a dashed reference line, and nothing outside the plot.
#include "charts/history_trace_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace xdsl {
namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QColor kTrace(0, 0, 255);
const QColor kLevel(0, 160, 0);

QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

TEST(HistoryTracePainter, PaintsTheGapTheBrokenTraceTheLoneSampleAndTheLevelWithinThePlot) {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(kWhite);
    TracePicture picture;
    picture.plot = QRectF(50, 20, 300, 160);
    picture.gaps.push_back(QRectF(QPointF(200, 20), QPointF(220, 180)));
    // A dense trace at y 100, broken over the gap; it also runs past the plot's right edge.
    TracePicture::Line& line = picture.lines.emplace_back();
    line.color = kTrace;
    QPolygonF before;
    QPolygonF after;
    for (int x = 50; x <= 200; x += 1) {
        before.append(QPointF(x, 100));
    }
    for (int x = 220; x <= 390; x += 1) {
        after.append(QPointF(x, 100));
    }
    line.polylines = {before, after, QPolygonF({QPointF(120, 60)})};
    line.points = static_cast<size_t>(before.size() + after.size() + 1);
    QPen dashed(kLevel, 1, Qt::DashLine);
    picture.levels.push_back({150, dashed});
    {
        QPainter painter(&image);
        PaintTraces(painter, picture);
    }
    EXPECT_EQ(Pixel(image, 100, 100), kTrace.rgb());
    EXPECT_EQ(Pixel(image, 300, 100), kTrace.rgb());
    // The gap is shaded, with no trace through it; nothing is painted right of the plot.
    EXPECT_NE(Pixel(image, 210, 100), kTrace.rgb());
    EXPECT_NE(Pixel(image, 210, 40), kWhite);
    EXPECT_EQ(Pixel(image, 370, 100), kWhite);
    // The lone sample is a dot wider than a pixel.
    EXPECT_NE(Pixel(image, 120, 60), kWhite);
    EXPECT_NE(Pixel(image, 121, 61), kWhite);
    // The level crosses the plot dashed: some pixels of its row are its colour, some are not.
    int level = 0;
    for (int x = 60; x < 190; ++x) {
        level += Pixel(image, x, 150) == kLevel.rgb() ? 1 : 0;
    }
    EXPECT_GT(level, 30);
    EXPECT_LT(level, 120);
    EXPECT_EQ(Pixel(image, 30, 150), kWhite);
}

}  // namespace
}  // namespace xdsl
