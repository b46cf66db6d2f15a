#include "ui/bit_chart.h"

#include <QPainter>

#include "charts/bit_chart_painter.h"

namespace xdsl {
namespace {

// How much of the window's colour covers a dimmed chart (of 255).
constexpr int kVeilAlpha = 150;

}  // namespace

CBitChart::CBitChart(QWidget* parent) : QWidget(parent) {
    // A static control that is disabled: no input, no focus.
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBitChart::SetBits(const std::vector<uint16_t>* bits) {
    m_pBits = bits;
    update();
}

void CBitChart::SetDimmed(bool dimmed) {
    m_dimmed = dimmed;
    update();
}

void CBitChart::paintEvent(QPaintEvent*) {
    QRect client = ClientRect();
    std::span<const uint16_t> bits;
    if (m_pBits != nullptr) {
        bits = *m_pBits;
    }
    // On screen the tones and the bit scale take all the room the chart is given.
    QImage picture = RenderBitChart(client.width(), client.height(), bits, ChartScale::Stretched);
    QPainter painter(this);
    // The border as four filled strips of one logical pixel: a pen's outline lands between device
    // pixels at a scale of 2 and leaves pixels unpainted, which an opaque control shows as specks.
    const QRect all = rect();
    for (const QRect& strip :
         {QRect(all.left(), all.top(), all.width(), 1), QRect(all.left(), all.bottom(), all.width(), 1),
          QRect(all.left(), all.top(), 1, all.height()), QRect(all.right(), all.top(), 1, all.height())}) {
        painter.fillRect(strip, Qt::black);
    }
    painter.drawImage(client.topLeft(), picture);
    if (m_dimmed) {
        QColor veil = palette().color(QPalette::Window);
        veil.setAlpha(kVeilAlpha);
        painter.fillRect(client, veil);
    }
}

}  // namespace xdsl
