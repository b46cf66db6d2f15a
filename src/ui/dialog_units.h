// Maps dialog-unit layouts to pixels from a form's font, so the forms keep their proportions.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace xdsl {

// x pixels = x * (average character width) / 4, y pixels = y * (character height) / 8, where the
// average width is that of the 52 Latin letters in the font, as dialog templates measure it.
class CDialogUnits {
  public:
    explicit CDialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

  private:
    int m_baseX;
    int m_baseY;
};

}  // namespace xdsl
