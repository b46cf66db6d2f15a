// CBitChart: the bit-chart control of the channel-bit view, the record's channel page and the
// comparison page: a one-pixel black border, and inside it the chart of the owner's array
// (charts/bit_chart_painter.h), stretched over the room it has, built off-screen and shown in one
// transfer. A second array may be drawn over it as an outline with a legend. A cursor names the
// channel under the mouse, or the one the Left, Right, Home and End keys move to when the chart
// has the focus: a thin line and a label with the channel and its bits. Owned by its form; UI
// thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace xdsl {

class CBitChart : public QWidget {
    Q_OBJECT
  public:
    explicit CBitChart(QWidget* parent = nullptr);

    // Points the chart at the owner's array (or at nothing: axes and labels only) and repaints.
    // The owner keeps the array alive while the chart shows it and changes it only between paints.
    void SetBits(const std::vector<uint16_t>* bits);
    const std::vector<uint16_t>* Bits() const { return m_pBits; }
    // A second array drawn as an outline over the bars (or none), kept alive as the first. The
    // legend names the bars and the outline; the cursor's label names their bits with the short
    // names ("A", "B").
    void SetOverlay(const std::vector<uint16_t>* outline, const QString& barsLegend, const QString& outlineLegend,
                    const QString& barsName, const QString& outlineName);
    const std::vector<uint16_t>* Overlay() const { return m_pOverlay; }
    // Dimmed, the chart shows old values: the picture under a veil of the window's colour.
    void SetDimmed(bool dimmed);
    bool IsDimmed() const { return m_dimmed; }
    // The client area inside the border, where the chart is drawn.
    QRect ClientRect() const { return rect().adjusted(1, 1, -1, -1); }

    // The tone (from 0) under x, in the chart's coordinates, with the chart's one mapping for its
    // present size; -1 left of the tones or past their end.
    int ToneUnderX(int x) const;
    // The tone the cursor is on, or -1 when it is hidden.
    int CursorTone() const { return m_cursor; }
    // Puts the cursor on `tone` (-1 hides it) and repaints.
    void SetCursorTone(int tone);
    // The label of the cursor: "Channel 39" (the tone numbered from 1, as the list beside the
    // chart numbers it), then its bits, or each array's when there are two ("A: 12 bits").
    QStringList CursorLabel() const;

  signals:
    // The cursor moved to `tone`, or was hidden (-1).
    void CursorMoved(int tone);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The tones either array holds; the keys move within them.
    int LoadedTones() const;

    const std::vector<uint16_t>* m_pBits = nullptr;
    const std::vector<uint16_t>* m_pOverlay = nullptr;
    QString m_barsLegend;
    QString m_outlineLegend;
    QString m_barsName;
    QString m_outlineName;
    bool m_dimmed = false;
    int m_cursor = -1;
    bool m_cursorByMouse = false;  // a cursor the mouse put there goes when the mouse leaves
};

}  // namespace xdsl
