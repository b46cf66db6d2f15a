/*
 * Paints a bit table it only points to: SetBits swaps the pointer and schedules a repaint, which
 * renders the picture afresh.
 */
#include "views/bit_chart.h"

#include <QPainter>

#include "views/bit_chart_painter.h"

namespace xdsl {

CBitChart::CBitChart(QWidget* parent) : QWidget(parent) {
    // A static control that is disabled: no input, no focus.
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    // Qt then skips clearing the background, so paintEvent must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBitChart::SetBits(const std::vector<uint16_t>* bits) {
    m_pBits = bits;
    update();
}

void CBitChart::paintEvent(QPaintEvent*) {
    QRect client = ClientRect();
    std::span<const uint16_t> bits;
    if (m_pBits != nullptr) {
        bits = *m_pBits;
    }
    QImage picture = RenderBitChart(client.width(), client.height(), bits);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A width of 200 becomes 199, whose outline covers columns 0 to 199.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawImage(client.topLeft(), picture);
}

}  // namespace xdsl
