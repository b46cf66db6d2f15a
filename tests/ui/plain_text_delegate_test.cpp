// The list delegate: cell text and the selection highlight reach the screen.
#include "ui/plain_text_delegate.h"

#include <QApplication>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace xdsl {
namespace {

// Pixels of `colour` inside `area` of the picture.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Setting the top byte on both sides leaves alpha out of the comparison, so 0x00FFFFFF
            // and 0xFFFFFFFF count as the same colour.
            count += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u) ? 1 : 0;
        }
    }
    return count;
}

TEST(PlainTextDelegateTest, DrawsEachCellsTextAndHighlightsTheSelectedRow) {
    QTableWidget list(3, 1);
    // The view does not take ownership of a delegate; the parent `&list` deletes it.
    list.setItemDelegate(new CPlainTextDelegate(&list));
    list.setItem(0, 0, new QTableWidgetItem("65535"));
    list.setItem(1, 0, new QTableWidgetItem(""));
    list.setItem(2, 0, new QTableWidgetItem("15"));
    list.resize(200, 150);
    list.show();
    list.selectRow(2);
    QApplication::processEvents();

    // The viewport is grabbed, not the whole list, because visualItemRect() answers in viewport
    // coordinates, without the headers' offset.
    QImage shown = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette& palette = list.palette();
    QRect text = list.visualItemRect(list.item(0, 0));
    QRect empty = list.visualItemRect(list.item(1, 0)).adjusted(0, 0, 0, -1);
    QRect selected = list.visualItemRect(list.item(2, 0));
    QRgb base = palette.color(QPalette::Base).rgb();
    EXPECT_GT(text.width() * text.height() - CountColour(shown, text.adjusted(0, 0, 0, -1), base), 10);
    // The cell with empty text must be base colour throughout; one stray pixel fails this.
    EXPECT_EQ(CountColour(shown, empty, base), empty.width() * empty.height());
    // More than one full pixel row must be highlighted: a cell 100 wide needs at least 101 such
    // pixels.
    EXPECT_GT(CountColour(shown, selected, palette.color(QPalette::Highlight).rgb()), selected.width());
}

}  // namespace
}  // namespace xdsl
