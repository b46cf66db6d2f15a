// CHistoryChartCanvas: the view the History charts are drawn in. It turns the mouse and the keys
// into the chart's zooms, pans and hovers: the wheel zooms at the pointer, a drag with the left
// button zooms to the range it covers, one with the right (or middle) button pans, so do the arrow
// keys; + and - zoom, a double click or Home shows the whole recording. Owned by its chart; UI
// thread only.
#pragma once

#include <QGraphicsView>
#include <QPointF>

class QRubberBand;

namespace xdsl {

class CHistoryChart;

class CHistoryChartCanvas final : public QGraphicsView {
  public:
    CHistoryChartCanvas(CHistoryChart& owner, QGraphicsScene* scene);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class Drag { None, Zoom, Pan };

    CHistoryChart& m_owner;
    QRubberBand* m_band;
    Drag m_drag = Drag::None;
    QPointF m_press;
    double m_pressT0 = 0;
    double m_pressT1 = 0;
};

}  // namespace xdsl
