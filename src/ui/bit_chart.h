// CBitChart: the bit-chart control of the channel-bit view and of the record's channel page. It
// takes no input and only paints: a one-pixel black border, and inside it the chart of the owner's
// array (views/bit_chart_painter.h), stretched over the room it has, built off-screen and shown in
// one transfer. Owned by its form; UI thread only.
#pragma once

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
    // Dimmed, the chart shows old values: the picture under a veil of the window's colour.
    void SetDimmed(bool dimmed);
    bool IsDimmed() const { return m_dimmed; }
    // The client area inside the border, where the chart is drawn.
    QRect ClientRect() const { return rect().adjusted(1, 1, -1, -1); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const std::vector<uint16_t>* m_pBits = nullptr;
    bool m_dimmed = false;
};

}  // namespace xdsl
