/*
 * Shows the bits of each channel as a chart and as a two-column table, on a page of fixed size.
 * The constructor creates all rows once, with "-" as their value, and tags each with its tone
 * number. LoadChannelBits reads one record, finds each tone's row through that tag, and refills
 * the table and m_bits, the vector that the chart is given by address.
 */
#include "records/page_record_channel.h"

#include <QHeaderView>
#include <QTableWidget>

#include "records/record_format.h"
#include "records/record_reader.h"
#include "ui/form_builder.h"
#include "ui/plain_text_delegate.h"
#include "ui/tester_text.h"
#include "views/bit_chart.h"

namespace xdsl {
namespace {

// Template 139, in dialog units.
constexpr int kTemplateWidth = 502;
constexpr int kTemplateHeight = 257;
constexpr int kChannelColumn = 0;
constexpr int kValueColumn = 1;

}  // namespace

CPageRecordChannel::CPageRecordChannel(QWidget* parent) : QWidget(parent), m_units(font()) {
    setFixedSize(m_units.Size(kTemplateWidth, kTemplateHeight));
    CFormBuilder form(this);
    m_chart = form.Place(new CBitChart, 7, 7, 386, 235);
    m_list = form.Place(new QTableWidget, 402, 7, 93, 233);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(false);
    m_list->setItemDelegate(new CPlainTextDelegate(m_list));
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // Grid lines and full-row selection.
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({QStringLiteral("channel"), QStringLiteral("value")});
    m_list->setColumnWidth(kChannelColumn, 50);
    m_list->setColumnWidth(kValueColumn, 60);
    m_list->setRowCount(kRowCount);
    for (int row = 0; row < kRowCount; ++row) {
        auto* channel = new QTableWidgetItem(QString::number(row + 1));
        // The label counts from 1 and the tag from 0: the first row shows "1" and carries
        // kFirstItemData itself.
        channel->setData(Qt::UserRole, kFirstItemData + row);
        m_list->setItem(row, kChannelColumn, channel);
        m_list->setItem(row, kValueColumn, new QTableWidgetItem(QStringLiteral("-")));
    }
    m_chart->SetBits(&m_bits);
}

void CPageRecordChannel::LoadChannelBits(const std::string& path, int number) {
    const std::string value = CRecordReader(path, number).ChannelPageBits();
    // A record without channel bits leaves the table and the chart as they were.
    if (value.empty()) {
        return;
    }
    m_bits.clear();
    // The row of each tone (index: item data less 900), -1 where no row carries it.
    std::vector<int> rows(kRowCount, -1);
    for (int row = 0; row < m_list->rowCount(); ++row) {
        int tone = m_list->item(row, kChannelColumn)->data(Qt::UserRole).toInt() - kFirstItemData;
        // The tag becomes an index into rows, so values outside 0 to kRowCount - 1 must be dropped
        // here.
        if (tone >= 0 && tone < kRowCount) {
            rows[static_cast<size_t>(tone)] = row;
        }
    }
    QWidget* rowsArea = m_list->viewport();
    // Updates are held back while the cells change, so the table repaints once rather than per
    // cell.
    rowsArea->setUpdatesEnabled(false);
    const std::vector<ChannelToken> tokens = SplitChannelBits(value);
    // A token's position is its tone number. Rows past the last token are not touched.
    for (size_t tone = 0; tone < tokens.size(); ++tone) {
        // Tokens past the last row still count in the chart.
        if (tone < rows.size() && rows[tone] >= 0) {
            m_list->item(rows[tone], kValueColumn)->setText(TesterText(tokens[tone].text));
        }
        m_bits.push_back(tokens[tone].bits);
    }
    rowsArea->setUpdatesEnabled(true);
    // The vector's length and storage may have changed, so the chart is handed it again once it is
    // complete.
    m_chart->SetBits(&m_bits);
}

}  // namespace xdsl
