// The picture inside one History chart's plot area: the time grid, the shaded periods without
// samples, the traces as polylines in plot coordinates and horizontal reference lines (a limit's
// value) across the plot. Qt Gui only; the History chart fills one per chart and paints it from
// its scene item. Plain values; any thread.
#pragma once

#include <QColor>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <vector>

class QPainter;

namespace xdsl {

struct TracePicture {
    struct Line {
        QColor color;
        std::vector<QPolygonF> polylines;
        size_t points = 0;  // in all of its polylines
    };
    // A line across the whole plot at height `y`, over the traces.
    struct Level {
        double y = 0;
        QPen pen;
    };

    QRectF plot;
    std::vector<double> gridX;
    QPen gridPen;
    std::vector<QRectF> gaps;
    std::vector<Line> lines;
    std::vector<Level> levels;
};

// Paints `picture`, clipped to its plot; the painter's state is left as it was.
void PaintTraces(QPainter& painter, const TracePicture& picture);

}  // namespace xdsl
