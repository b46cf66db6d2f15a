/*
 * Draws the chart from arrays it only points to, so setting them stores pointers and schedules a
 * repaint. Mouse and keys both move the cursor through SetCursorTone, while m_cursorByMouse
 * records which of them had it last. Painting and hit-testing work out the geometry from the same
 * client size and stretched scale, which keeps the drawn line under the mouse.
 */
#include "ui/bit_chart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "charts/bit_chart_painter.h"

namespace xdsl {
namespace {

// How much of the window's colour covers a dimmed chart (of 255).
constexpr int kVeilAlpha = 150;

// The two arrays may differ in length, so a tone past the end of one reads "no value": with 100
// entries, tone 99 is the last that has bits. `tone` must not be negative; CursorLabel returns
// before calling this for a hidden cursor.
QString BitsText(const std::vector<uint16_t>* bits, int tone) {
    if (bits == nullptr || tone >= static_cast<int>(bits->size())) {
        return QStringLiteral("no value");
    }
    const uint16_t value = (*bits)[static_cast<size_t>(tone)];
    return value == 1 ? QStringLiteral("1 bit") : QStringLiteral("%1 bits").arg(value);
}

}  // namespace

CBitChart::CBitChart(QWidget* parent) : QWidget(parent) {
    // The chart takes the mouse and, clicked or tabbed to, the keys that move its cursor.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held and the cursor would not
    // follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBitChart::SetBits(const std::vector<uint16_t>* bits) {
    m_pBits = bits;
    update();
}

void CBitChart::SetOverlay(const std::vector<uint16_t>* outline, const QString& barsLegend,
                           const QString& outlineLegend, const QString& barsName, const QString& outlineName) {
    m_pOverlay = outline;
    m_barsLegend = barsLegend;
    m_outlineLegend = outlineLegend;
    m_barsName = barsName;
    m_outlineName = outlineName;
    update();
}

void CBitChart::SetDimmed(bool dimmed) {
    m_dimmed = dimmed;
    update();
}

int CBitChart::ToneUnderX(int x) const {
    const QRect client = ClientRect();
    const BitChartGeometry g = ChartGeometry(client.width(), client.height(), ChartScale::Stretched);
    // Widget x includes the one-pixel border: x = 1 is column 0 of the chart.
    const int tone = g.tones.ToneAt(x - client.left());
    return tone < ToneScale::kTones ? tone : -1;
}

void CBitChart::SetCursorTone(int tone) {
    tone = std::clamp(tone, -1, ToneScale::kTones - 1);
    // Moves within one tone cause no repaint. A listener that sets the same tone again from
    // CursorMoved also stops here, as m_cursor is stored before the signal.
    if (tone == m_cursor) {
        return;
    }
    m_cursor = tone;
    update();
    emit CursorMoved(tone);
}

QStringList CBitChart::CursorLabel() const {
    if (m_cursor < 0) {
        return {};
    }
    QStringList lines = {QStringLiteral("Channel %1").arg(m_cursor + 1)};
    if (m_pOverlay == nullptr) {
        lines << BitsText(m_pBits, m_cursor);
    } else {
        lines << m_barsName + QStringLiteral(": ") + BitsText(m_pBits, m_cursor);
        lines << m_outlineName + QStringLiteral(": ") + BitsText(m_pOverlay, m_cursor);
    }
    return lines;
}

int CBitChart::LoadedTones() const {
    size_t loaded = m_pBits ? m_pBits->size() : 0;
    if (m_pOverlay != nullptr) {
        // The longer array sets the limit, so the keys also reach tones that only one of the two
        // holds.
        loaded = std::max(loaded, m_pOverlay->size());
    }
    return static_cast<int>(std::min<size_t>(loaded, ToneScale::kTones));
}

void CBitChart::mouseMoveEvent(QMouseEvent* event) {
    m_cursorByMouse = true;
    SetCursorTone(ToneUnderX(event->position().toPoint().x()));
}

void CBitChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A cursor last moved by a key stays when the mouse leaves, because keyPressEvent clears the
    // flag.
    if (m_cursorByMouse) {
        m_cursorByMouse = false;
        SetCursorTone(-1);
    }
}

void CBitChart::keyPressEvent(QKeyEvent* event) {
    const int loaded = LoadedTones();
    // With nothing loaded, `last` would be -1 and the clamps below would have an upper bound under
    // their lower one.
    if (loaded == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = loaded - 1;
    int tone = m_cursor;
    switch (event->key()) {
        case Qt::Key_Left:
            // From a hidden cursor either arrow starts at tone 0. The clamp also brings back a
            // cursor the mouse put beyond the loaded tones: with 100 loaded and the cursor on 150,
            // Left gives 99.
            tone = m_cursor < 0 ? 0 : std::clamp(m_cursor - 1, 0, last);
            break;
        case Qt::Key_Right:
            tone = m_cursor < 0 ? 0 : std::clamp(m_cursor + 1, 0, last);
            break;
        case Qt::Key_Home:
            tone = 0;
            break;
        case Qt::Key_End:
            tone = last;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    m_cursorByMouse = false;
    SetCursorTone(tone);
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
    const BitChartGeometry g = ChartGeometry(client.width(), client.height(), ChartScale::Stretched);
    if (m_pOverlay != nullptr) {
        // The outline goes into the picture, and this painter ends with the block, before
        // drawImage reads the picture.
        QPainter overlay(&picture);
        PaintOverlay(overlay, g, client.width(), ChartOverlay{*m_pOverlay, m_barsLegend, m_outlineLegend});
    }
    painter.drawImage(client.topLeft(), picture);
    // The veil comes before the cursor, so the line and label keep their full colours on a dimmed
    // chart.
    if (m_dimmed) {
        QColor veil = palette().color(QPalette::Window);
        veil.setAlpha(kVeilAlpha);
        painter.fillRect(client, veil);
    }
    if (m_cursor >= 0) {
        // From here the painter uses the chart's coordinates, as the geometry does; the clip keeps
        // the cursor off the border.
        painter.translate(client.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), client.size()));
        PaintCursor(painter, g, client.width(), client.height(), m_cursor, CursorLabel());
    }
}

}  // namespace xdsl
