#include "charts/history_trace_painter.h"

#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>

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

// A dense line in single pixels: each segment that stays within a pixel column, or steps into the
// next one, is that column's pixels from its one end to the other (halfway across for a step), and
// the pixels a run covers in one column are one 1-pixel-wide rectangle. Rectangles cost a fraction
// of short lines; the few segments that cross several columns stay lines.
class CDenseLine {
  public:
    void Add(const QPolygonF& polyline) {
        for (qsizetype i = 1; i < polyline.size(); ++i) {
            const QPointF& from = polyline[i - 1];
            const QPointF& to = polyline[i];
            const double fromColumn = std::floor(from.x());
            const double toColumn = std::floor(to.x());
            if (fromColumn == toColumn) {
                Cover(fromColumn, from.y(), to.y());
            } else if (std::abs(toColumn - fromColumn) == 1) {
                const double middle = (from.y() + to.y()) / 2;
                Cover(fromColumn, from.y(), middle);
                Cover(toColumn, middle, to.y());
            } else {
                m_lines.emplace_back(from, to);
            }
        }
        Close();
    }
    void Paint(QPainter& painter, const QColor& color) {
        if (!m_columns.empty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRects(m_columns.data(), static_cast<int>(m_columns.size()));
            painter.setBrush(Qt::NoBrush);
        }
        if (!m_lines.empty()) {
            painter.setPen(QPen(color, 1.0));
            painter.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
        }
        m_columns.clear();
        m_lines.clear();
    }

  private:
    // Widens the open column's pixels by the rows between y0 and y1, or opens column x.
    void Cover(double x, double y0, double y1) {
        const int column = static_cast<int>(x);
        const int top = static_cast<int>(std::floor(std::min(y0, y1)));
        const int bottom = static_cast<int>(std::floor(std::max(y0, y1)));
        if (m_open && m_column == column) {
            m_top = std::min(m_top, top);
            m_bottom = std::max(m_bottom, bottom);
            return;
        }
        Close();
        m_open = true;
        m_column = column;
        m_top = top;
        m_bottom = bottom;
    }
    void Close() {
        if (m_open) {
            m_columns.emplace_back(m_column, m_top, 1, m_bottom - m_top + 1);
            m_open = false;
        }
    }

    std::vector<QRect> m_columns;
    std::vector<QLineF> m_lines;
    bool m_open = false;
    int m_column = 0;
    int m_top = 0;
    int m_bottom = 0;
};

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
    CDenseLine dense;
    for (const TracePicture::Line& line : picture.lines) {
        const bool smooth = line.points <= kSmoothPoints;
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setPen(QPen(line.color, smooth ? 1.6 : 1.0));
        // A dense line broken in many places goes as one batch.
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
                dense.Add(polyline);
            }
        }
        dense.Paint(painter, line.color);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TracePicture::Level& level : picture.levels) {
        painter.setPen(level.pen);
        painter.drawLine(QPointF(plot.left(), level.y), QPointF(plot.right(), level.y));
    }
    painter.restore();
}

}  // namespace xdsl
