/*
 * Builds the two-column tone table in two steps: CreateToneList sets what does not depend on the
 * content, then FillToneList gives it columns and rows and can be called again. ToneRowsByItemData
 * finds the rows again from the item data that FillToneList stored.
 */
#include "ui/tone_list.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

#include "ui/plain_text_delegate.h"

namespace xdsl {

QTableWidget* CreateToneList() {
    auto* list = new QTableWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // The view does not take ownership of a delegate set on it, so the list is made its parent.
    list->setItemDelegate(new CPlainTextDelegate(list));
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    return list;
}

void FillToneList(QTableWidget* list, const QString& channelHeading, int channelWidth, const QString& valueHeading) {
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(2);
    list->setHorizontalHeaderLabels({channelHeading, valueHeading});
    // The columns fit the list's width, so that it never scrolls sideways: the channel column at
    // least as wide as its heading, the value column taking the rest.
    QHeaderView* header = list->horizontalHeader();
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The columns and labels must be set by now, as the size hint measures the heading.
    list->setColumnWidth(kToneChannelColumn, std::max(channelWidth, header->sectionSizeHint(kToneChannelColumn)));
    header->setSectionResizeMode(kToneValueColumn, QHeaderView::Stretch);
    // Going through zero deletes the old items, so a refill starts from new rows.
    list->setRowCount(0);
    list->setRowCount(kToneRows);
    for (int row = 0; row < kToneRows; ++row) {
        auto* channel = new QTableWidgetItem(QString::number(row + 1));
        // Row 0 shows "1" with data 900, row 511 shows "512" with data 1411.
        channel->setData(Qt::UserRole, kToneFirstItemData + row);
        list->setItem(row, kToneChannelColumn, channel);
        list->setItem(row, kToneValueColumn, new QTableWidgetItem(QStringLiteral("-")));
    }
}

std::vector<int> ToneRowsByItemData(const QTableWidget* list) {
    std::vector<int> rows(kToneRows, -1);
    for (int row = 0; row < list->rowCount(); ++row) {
        const QTableWidgetItem* item = list->item(row, kToneChannelColumn);
        // An item without the data reads as 0 and gives -900, which the range test drops. If two
        // rows carry the same data, the later one wins.
        int tone = item ? item->data(Qt::UserRole).toInt() - kToneFirstItemData : -1;
        if (tone >= 0 && tone < kToneRows) {
            rows[static_cast<size_t>(tone)] = row;
        }
    }
    return rows;
}

}  // namespace xdsl
