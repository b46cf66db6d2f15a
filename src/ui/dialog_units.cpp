/*
 * Measures the font once, on construction, and scales layout units from the two base sizes kept.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace xdsl {
namespace {

// Rounded x * numerator / denominator, for the small positive numbers of a layout.
int Scale(int x, int numerator, int denominator) {
    // Half the denominator rounds to nearest: 5 units at base 7 give (35 + 2) / 4 = 9.
    return (x * numerator + denominator / 2) / denominator;
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, halved with rounding: 338 / 26 = 13 becomes 7.
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int CDialogUnits::X(int units) const {
    return Scale(units, m_baseX, 4);
}

int CDialogUnits::Y(int units) const {
    return Scale(units, m_baseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize CDialogUnits::Size(int width, int height) const {
    return QSize(X(width), Y(height));
}

}  // namespace xdsl
