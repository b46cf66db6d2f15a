/*
 * Handlers turn pointer positions and keys into times with the owner's TimeAtX and XOf, then ask
 * the owner for a new range; the owner holds the range, and this view keeps only the state of a
 * drag. A press stores the position and range it starts from, moves work from those stored values,
 * and the release ends the drag. A move with no drag under way becomes a hover.
 */
#include "views/history_chart_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "views/history_chart.h"

namespace xdsl {
namespace {

// One notch out multiplies the range by 1.25 and one notch in leaves 0.8 of it, so a notch each
// way cancels out unless a limit was met.
constexpr double kWheelStep = 1.25;
// A shorter left drag counts as a click and leaves the range alone, so an unsteady click does not
// zoom to a sliver.
constexpr double kMinDragPixels = 5;

}  // namespace

CHistoryChartCanvas::CHistoryChartCanvas(CHistoryChart& owner, QGraphicsScene* scene)
    : QGraphicsView(scene, &owner), m_owner(owner) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    // Without tracking, Qt sends moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // As a child of the viewport, the band shares the coordinates of the mouse events.
    m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
}

void CHistoryChartCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    m_owner.Layout();
}

void CHistoryChartCanvas::wheelEvent(QWheelEvent* event) {
    // Qt counts 120 units to a usual notch; a finer device may send 60, half a notch, for a factor
    // of about 0.89. A purely horizontal turn gives 0 and does not zoom.
    double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        m_owner.ZoomBy(std::pow(kWheelStep, -notches), m_owner.TimeAtX(event->position().x()));
    }
    event->accept();
}

void CHistoryChartCanvas::mousePressEvent(QMouseEvent* event) {
    m_press = event->position();
    m_pressT0 = m_owner.RangeStart();
    m_pressT1 = m_owner.RangeEnd();
    if (event->button() == Qt::LeftButton) {
        m_drag = Drag::Zoom;
        m_band->setGeometry(QRect(m_press.toPoint(), QSize(1, viewport()->height())));
        m_band->show();
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_drag = Drag::Pan;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    m_owner.HideHover();
    event->accept();
}

void CHistoryChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    QPointF at = event->position();
    if (m_drag == Drag::Zoom) {
        int left = static_cast<int>(std::min(at.x(), m_press.x()));
        int width = static_cast<int>(std::abs(at.x() - m_press.x()));
        m_band->setGeometry(left, 0, std::max(width, 1), viewport()->height());
    } else if (m_drag == Drag::Pan) {
        // The shift is measured from the press, so rounding does not build up over many moves.
        // With 3,600,000 ms over 900 pixels, a pixel is 4000 ms, and dragging 10 pixels right
        // shows a range 40 s earlier. The lower bound of one pixel keeps the divisor above zero.
        double msPerPixel = (m_pressT1 - m_pressT0) / std::max(1.0, m_owner.XOf(m_pressT1) - m_owner.XOf(m_pressT0));
        double shift = -(at.x() - m_press.x()) * msPerPixel;
        m_owner.SetRange(m_pressT0 + shift, m_pressT1 + shift);
    } else {
        m_owner.HoverAt(at);
    }
    event->accept();
}

void CHistoryChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Zoom) {
        m_band->hide();
        double x0 = std::min(event->position().x(), m_press.x());
        double x1 = std::max(event->position().x(), m_press.x());
        if (x1 - x0 >= kMinDragPixels) {
            m_owner.SetRange(m_owner.TimeAtX(x0), m_owner.TimeAtX(x1));
        }
    }
    m_drag = Drag::None;
    viewport()->unsetCursor();
    event->accept();
}

void CHistoryChartCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so no drag starts and the release that
    // follows changes nothing.
    m_owner.ShowAll();
    event->accept();
}

void CHistoryChartCanvas::leaveEvent(QEvent* event) {
    m_owner.HideHover();
    QGraphicsView::leaveEvent(event);
}

void CHistoryChartCanvas::keyPressEvent(QKeyEvent* event) {
    double span = m_owner.RangeEnd() - m_owner.RangeStart();
    double centre = (m_owner.RangeStart() + m_owner.RangeEnd()) / 2;
    switch (event->key()) {
        case Qt::Key_Left:
            m_owner.PanBy(-span / 8);
            break;
        case Qt::Key_Right:
            m_owner.PanBy(span / 8);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            m_owner.ZoomBy(1 / kWheelStep, centre);
            break;
        case Qt::Key_Minus:
            m_owner.ZoomBy(kWheelStep, centre);
            break;
        case Qt::Key_Home:
            m_owner.ShowAll();
            break;
        default:
            QGraphicsView::keyPressEvent(event);
            // Returning here leaves the base class's decision to accept or ignore the key as it
            // is.
            return;
    }
    event->accept();
}

}  // namespace xdsl
