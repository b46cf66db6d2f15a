#include "views/form_channel_bit.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "history/line_recorder.h"
#include "link/link_manager.h"
#include "ui/form_builder.h"
#include "ui/plain_text_delegate.h"
#include "views/bit_chart.h"

namespace xdsl {
namespace {

// Template 131, in dialog units.
constexpr int kTemplateWidth = 625;
constexpr int kTemplateHeight = 410;
constexpr int kChannelColumn = 0;
constexpr int kValueColumn = 1;

}  // namespace

CFormChannelBit::CFormChannelBit(const ViewContext& context, QWidget* parent)
    : CPollingForm(context, kTemplateWidth, kTemplateHeight, kCommand, parent) {
    CFormBuilder form(Form());
    m_chart = form.Place(new CBitChart, 65, 42, 426, 361);
    m_list = form.Place(new QTableWidget, 514, 43, 90, 360);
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
    m_chart->SetBits(&m_bits);
}

void CFormChannelBit::OnInitialUpdate() {
    // Grid lines and full-row selection.
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("value")});
    m_list->setColumnWidth(kChannelColumn, 60);
    m_list->setColumnWidth(kValueColumn, 90);
    m_list->setRowCount(0);
    m_list->setRowCount(kRowCount);
    for (int i = 0; i < kRowCount; ++i) {
        auto* channel = new QTableWidgetItem(QString::number(i + 1));
        channel->setData(Qt::UserRole, kFirstItemData + i);
        m_list->setItem(i, kChannelColumn, channel);
        m_list->setItem(i, kValueColumn, new QTableWidgetItem(QStringLiteral("-")));
    }
}

std::vector<int> CFormChannelBit::RowsByItemData() const {
    std::vector<int> rows(static_cast<size_t>(m_list->rowCount()), -1);
    for (int row = 0; row < m_list->rowCount(); ++row) {
        QTableWidgetItem* item = m_list->item(row, kChannelColumn);
        int tone = item ? item->data(Qt::UserRole).toInt() - kFirstItemData : -1;
        if (tone >= 0 && static_cast<size_t>(tone) < rows.size()) {
            rows[static_cast<size_t>(tone)] = row;
        }
    }
    return rows;
}

intptr_t CFormChannelBit::OnLinkData(uintptr_t wParam, intptr_t lParam) {
    if (CLinkManager* link = CLinkManager::Instance()) {
        // One snapshot under the table's lock: the receive thread may refill it at any moment.
        m_bits = link->GetBits();
        // A bit-table refresh goes to the line history too, which keeps one a minute.
        if (ILineHistory* history = Context().history; history && wParam == 0 && lParam == 0) {
            history->RecordBits(m_bits);
        }
        QScrollBar* scroll = m_list->verticalScrollBar();
        int position = scroll->value();
        // Redrawing is switched off for the rows only: the scroll bars and header do not change.
        QWidget* rowsArea = m_list->viewport();
        rowsArea->setUpdatesEnabled(false);
        std::vector<int> rows = RowsByItemData();
        size_t shown = std::min(m_bits.size(), rows.size());
        for (size_t i = 0; i < shown; ++i) {
            QTableWidgetItem* value = rows[i] < 0 ? nullptr : m_list->item(rows[i], kValueColumn);
            QString text = QString::number(m_bits[i]);
            // Most tones keep their bits from one poll to the next: leave those rows alone.
            if (value != nullptr && value->text() != text) {
                value->setText(text);
            }
        }
        rowsArea->setUpdatesEnabled(true);
        scroll->setValue(position);
    }
    m_chart->SetBits(&m_bits);
    return 0;
}

}  // namespace xdsl
