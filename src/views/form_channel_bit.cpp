#include "views/form_channel_bit.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTime>

#include "compare/loading_summary.h"
#include "history/line_recorder.h"
#include "link/link_manager.h"
#include "ui/bit_chart.h"
#include "ui/form_builder.h"
#include "ui/tone_list.h"

namespace xdsl {
namespace {

// Template 131, in dialog units, with room for the summary under the chart (a second line shows
// the change from a reference).
constexpr int kTemplateWidth = 625;
constexpr int kTemplateHeight = 432;
// The chart and the list at the template's size, in dialog units.
constexpr QRect kChartPlace(65, 42, 426, 361);
constexpr QRect kListPlace(514, 43, 90, 360);
constexpr QRect kSummaryPlace(65, 407, 426, 20);
// The reference's buttons, above the line that marks old values.
constexpr QRect kHoldPlace(65, 8, 90, 14);
constexpr QRect kClearPlace(160, 8, 90, 14);
// The line that marks old values, above the chart and the list.
constexpr int kOldLineX = 65;
constexpr int kOldLineY = 28;
constexpr int kOldLineWidth = 539;

}  // namespace

CFormChannelBit::CFormChannelBit(const ViewContext& context, QWidget* parent)
    : CPollingForm(context, kTemplateWidth, kTemplateHeight, kCommand, parent) {
    AddOldValuesLine(kOldLineX, kOldLineY, kOldLineWidth);
    CFormBuilder form(Form());
    m_chart = form.Place(new CBitChart, kChartPlace.x(), kChartPlace.y(), kChartPlace.width(), kChartPlace.height());
    m_list = form.Place(CreateToneList(), kListPlace.x(), kListPlace.y(), kListPlace.width(), kListPlace.height());
    m_summary = form.Label(kSummaryPlace.x(), kSummaryPlace.y(), kSummaryPlace.width(), kSummaryPlace.height(), {});
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hold = form.Button(kHoldPlace.x(), kHoldPlace.y(), kHoldPlace.width(), kHoldPlace.height(),
                         QStringLiteral("Hold as reference"));
    m_clear = form.Button(kClearPlace.x(), kClearPlace.y(), kClearPlace.width(), kClearPlace.height(),
                          QStringLiteral("Clear reference"));
    // The same two commands on the context menu of the chart and of the list.
    m_holdAction = new QAction(QStringLiteral("Hold as reference"), this);
    m_clearAction = new QAction(QStringLiteral("Clear reference"), this);
    for (QWidget* widget : {static_cast<QWidget*>(m_chart), static_cast<QWidget*>(m_list)}) {
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addAction(m_holdAction);
        widget->addAction(m_clearAction);
    }
    connect(m_hold, &QPushButton::clicked, this, &CFormChannelBit::HoldReference);
    connect(m_holdAction, &QAction::triggered, this, &CFormChannelBit::HoldReference);
    connect(m_clear, &QPushButton::clicked, this, &CFormChannelBit::ClearReference);
    connect(m_clearAction, &QAction::triggered, this, &CFormChannelBit::ClearReference);
    m_chart->SetBits(&m_bits);
    ShowReference();
    AllowGrowth();
}

void CFormChannelBit::HoldReference() {
    Context().frame.LiveReference().Hold(
        m_bits, QStringLiteral("held %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    ShowReference();
}

void CFormChannelBit::ClearReference() {
    Context().frame.LiveReference().Clear();
    ShowReference();
}

void CFormChannelBit::ShowReference() {
    const CLiveReference& reference = Context().frame.LiveReference();
    const bool held = reference.IsHeld();
    m_reference = reference.Bits();
    m_referenceName = reference.Name();
    m_hold->setEnabled(!m_bits.empty());
    m_holdAction->setEnabled(!m_bits.empty());
    m_clear->setEnabled(held);
    m_clearAction->setEnabled(held);
    if (held) {
        m_chart->SetOverlay(&m_reference, QStringLiteral("live"), QStringLiteral("reference (%1)").arg(m_referenceName),
                            QStringLiteral("live"), QStringLiteral("ref"));
    } else {
        m_chart->SetOverlay(nullptr, {}, {}, {}, {});
    }
    ShowReferenceColumn(held);
    ShowSummary();
}

void CFormChannelBit::ShowReferenceColumn(bool shown) {
    if (m_list->rowCount() == 0) {
        return;  // before the first update fills the list
    }
    QHeaderView* header = m_list->horizontalHeader();
    if (!shown) {
        m_list->setColumnCount(2);
        header->setSectionResizeMode(kToneValueColumn, QHeaderView::Stretch);
        return;
    }
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderItem(kReferenceColumn, new QTableWidgetItem(QStringLiteral("ref")));
    header->setSectionResizeMode(kToneValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(kReferenceColumn, QHeaderView::Stretch);
    const std::vector<int> rows = ToneRowsByItemData(m_list);
    QWidget* rowsArea = m_list->viewport();
    rowsArea->setUpdatesEnabled(false);
    for (size_t tone = 0; tone < rows.size(); ++tone) {
        if (rows[tone] < 0) {
            continue;
        }
        const QString text = tone < m_reference.size() ? QString::number(m_reference[tone]) : QStringLiteral("-");
        if (QTableWidgetItem* item = m_list->item(rows[tone], kReferenceColumn)) {
            item->setText(text);
        } else {
            m_list->setItem(rows[tone], kReferenceColumn, new QTableWidgetItem(text));
        }
    }
    rowsArea->setUpdatesEnabled(true);
}

void CFormChannelBit::Relayout(QSize extra) {
    // The chart takes the room the window gives; the list keeps its width at the right edge.
    const CDialogUnits& du = Units();
    const QRect chart = du.Rect(kChartPlace.x(), kChartPlace.y(), kChartPlace.width(), kChartPlace.height());
    const QRect list = du.Rect(kListPlace.x(), kListPlace.y(), kListPlace.width(), kListPlace.height());
    m_chart->setGeometry(chart.adjusted(0, 0, extra.width(), extra.height()));
    m_list->setGeometry(list.translated(extra.width(), 0).adjusted(0, 0, 0, extra.height()));
    const QRect summary = du.Rect(kSummaryPlace.x(), kSummaryPlace.y(), kSummaryPlace.width(), kSummaryPlace.height());
    m_summary->setGeometry(summary.translated(0, extra.height()).adjusted(0, 0, extra.width(), 0));
    if (QLabel* line = OldValuesLine()) {
        line->resize(du.Rect(kOldLineX, kOldLineY, kOldLineWidth, 10).width() + extra.width(), line->height());
    }
}

void CFormChannelBit::OnInitialUpdate() {
    FillToneList(m_list, QStringLiteral("Channel"), 60, QStringLiteral("value"));
    ShowReference();
}

void CFormChannelBit::OnBitsRefresh() {
    if (CLinkManager* link = CLinkManager::Instance()) {
        // One snapshot under the table's lock: the receive thread may refill it at any moment.
        m_bits = link->GetBits();
        // The refresh goes to the line history too, which keeps one a minute.
        ValuesRefreshed();
        if (ILineHistory* history = Context().history) {
            history->RecordBits(m_bits);
        }
        QScrollBar* scroll = m_list->verticalScrollBar();
        int position = scroll->value();
        // Redrawing is switched off for the rows only: the scroll bars and header do not change.
        QWidget* rowsArea = m_list->viewport();
        rowsArea->setUpdatesEnabled(false);
        std::vector<int> rows = ToneRowsByItemData(m_list);
        size_t shown = std::min(m_bits.size(), rows.size());
        for (size_t i = 0; i < shown; ++i) {
            QTableWidgetItem* value = rows[i] < 0 ? nullptr : m_list->item(rows[i], kToneValueColumn);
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
    m_hold->setEnabled(!m_bits.empty());
    m_holdAction->setEnabled(!m_bits.empty());
    ShowSummary();
}

void CFormChannelBit::ShowSummary() {
    const LoadingTotals live = TotalsOf(m_bits);
    if (!Context().frame.LiveReference().IsHeld()) {
        m_summary->setText(QString::fromStdString(LoadingSummary(live)));
        return;
    }
    const LoadingTotals reference = TotalsOf(m_reference);
    m_summary->setText(QStringLiteral("live %1      ref %2\nchange %3")
                           .arg(QString::fromStdString(LoadingSummary(live)),
                                QString::fromStdString(LoadingSummary(reference)),
                                QString::fromStdString(LoadingChange(reference, live))));
}

void CFormChannelBit::DimValues(bool dimmed) {
    DimTextOf(m_list, dimmed);
    DimTextOf(m_summary, dimmed);
    m_chart->SetDimmed(dimmed);
}

}  // namespace xdsl
