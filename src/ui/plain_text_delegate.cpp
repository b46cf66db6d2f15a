/*
 * Paints a cell in a fixed order: highlight, lookup of the text's layout, then the layout drawn
 * inside the cell's clip. The cache is filled from paint itself, which is const, hence the mutable
 * member.
 */
#include "ui/plain_text_delegate.h"

#include <QApplication>
#include <QPainter>

namespace xdsl {
namespace {

// Past this many distinct texts the cache starts again, so that it cannot grow without end.
constexpr qsizetype kMaxCachedTexts = 4096;

}  // namespace

void CPlainTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // Comes before the return for empty text, so empty cells of a selected row are highlighted
    // too.
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return;
    }
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        if (m_texts.size() >= kMaxCachedTexts) {
            m_texts.clear();
        }
        QStaticText laidOut(text);
        // Without this, text that looks like markup could be laid out as rich text.
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), option.font);
        it = m_texts.insert(text, laidOut);
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect cell = option.rect.adjusted(margin, 0, -margin, 0);
    // drawStaticText takes the top of the text, not its baseline: in a cell 20 pixels high, a font
    // 16 high starts 2 pixels down.
    int y = cell.top() + (cell.height() - QFontMetrics(option.font).height()) / 2;
    painter->save();
    painter->setClipRect(cell, Qt::IntersectClip);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(cell.left(), y, *it);
    painter->restore();
}

}  // namespace xdsl
