// Draws the cells of a read-only list as one line of plain text each, with the glyph layout of
// every distinct text kept, so that refreshing a long list of numbers several times a second
// costs little. Draws the selection highlight; no icons, check boxes, eliding or editing (a text
// too long for its cell is cut at the cell's edge). Owned by its view; UI thread only.
#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace xdsl {

class CPlainTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // Laid-out texts by their string; a list of numbers holds a few hundred at most.
    mutable QHash<QString, QStaticText> m_texts;
};

}  // namespace xdsl
