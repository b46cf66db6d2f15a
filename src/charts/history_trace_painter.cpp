#include "charts/history_trace_painter.h"

#include <QLineF>
#include <QPainter>
#include <algorithm>

namespace xdsl {
namespace {

const QColor kGapShade(0xb4, 0x50, 0x50, 60);
// A line with few points (a level stretch, a short range) is drawn smooth and a little wider; a
// dense one in single pixels, which costs a tenth of the time.
constexpr size_t kSmoothPoints = 200;
constexpr double kDotRadius = 2.5;
// Fills go in bands of few lines: the raster engine hands a taller fill to its thread pool, which
// costs more than the fill itself.
constexpr int kFillBand = 64;

}  // namespace

void PaintTraces(QPainter& painter, const TracePicture& picture) {
    const QRectF& plot = picture.plot;
    painter.save();
    // Whole pixels and no smoothing for the fills and the dense lines: the fastest way the raster
    // engine has.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(plot);
    painter.setPen(picture.gridPen);
    for (double x : picture.gridX) {
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    for (const QRectF& gap : picture.gaps) {
        QRect area = gap.toAlignedRect();
        for (int top = area.top(); top <= area.bottom(); top += kFillBand) {
            painter.fillRect(QRect(area.left(), top, area.width(), std::min(kFillBand, area.bottom() + 1 - top)),
                             kGapShade);
        }
    }
    std::vector<QLineF> segments;
    for (const TracePicture::Line& line : picture.lines) {
        const bool smooth = line.points <= kSmoothPoints;
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setPen(QPen(line.color, smooth ? 1.6 : 1.0));
        // A dense line broken in many places goes as one batch of segments.
        segments.clear();
        for (const QPolygonF& polyline : line.polylines) {
            if (polyline.size() == 1) {
                // A sample alone (the first of a recording, one between two gaps) as a dot that
                // can be seen.
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setBrush(line.color);
                painter.drawEllipse(polyline.front(), kDotRadius, kDotRadius);
                painter.setBrush(Qt::NoBrush);
                painter.setRenderHint(QPainter::Antialiasing, smooth);
            } else if (smooth) {
                painter.drawPolyline(polyline);
            } else {
                for (qsizetype i = 1; i < polyline.size(); ++i) {
                    segments.emplace_back(polyline[i - 1], polyline[i]);
                }
            }
        }
        if (!segments.empty()) {
            painter.drawLines(segments.data(), static_cast<int>(segments.size()));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TracePicture::Level& level : picture.levels) {
        painter.setPen(level.pen);
        painter.drawLine(QPointF(plot.left(), level.y), QPointF(plot.right(), level.y));
    }
    painter.restore();
}

}  // namespace xdsl
