#include "views/form_channel_bit.h"

#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

#include "compare/loading_summary.h"
#include "history/line_recorder.h"
#include "link/link_manager.h"
#include "ui/bit_chart.h"
#include "ui/form_builder.h"
#include "ui/tone_list.h"

namespace xdsl {
namespace {

// Template 131, in dialog units, with room for the summary line under the chart.
constexpr int kTemplateWidth = 625;
constexpr int kTemplateHeight = 422;
// The chart and the list at the template's size, in dialog units.
constexpr QRect kChartPlace(65, 42, 426, 361);
constexpr QRect kListPlace(514, 43, 90, 360);
constexpr QRect kSummaryPlace(65, 407, 426, 10);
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
    m_chart->SetBits(&m_bits);
    ShowSummary();
    AllowGrowth();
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
    ShowSummary();
}

void CFormChannelBit::ShowSummary() {
    m_summary->setText(QString::fromStdString(LoadingSummary(TotalsOf(m_bits))));
}

void CFormChannelBit::DimValues(bool dimmed) {
    DimTextOf(m_list, dimmed);
    DimTextOf(m_summary, dimmed);
    m_chart->SetDimmed(dimmed);
}

}  // namespace xdsl
