/*
 * Shows one record's bit loading as a chart, a list of token texts and a summary line, all filled
 * from a single read of the file. The bit counts in m_bits are the shared state: a load rebuilds
 * them, hands the chart their address and totals them again for the summary. The constructor and
 * the resize handler place the controls from the same template constants, so a new position is
 * changed in one place.
 */
#include "browser/page_record_channel.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "compare/loading_summary.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "ui/bit_chart.h"
#include "ui/form_builder.h"
#include "ui/tester_text.h"
#include "ui/tone_list.h"

namespace xdsl {
namespace {

// Template 139, in dialog units.
constexpr int kTemplateWidth = 502;
constexpr int kTemplateHeight = 257;
// The chart and the list at the template's size, in dialog units.
constexpr QRect kChartPlace(7, 7, 386, 235);
// The list ends at 7 + 233 = 240, two units above the button at 242, and its right edge at 402 +
// 93 = 495 leaves a margin of 7 in the 502 units of the page.
constexpr QRect kListPlace(402, 7, 93, 233);
// The summary line in the room under the chart.
constexpr QRect kSummaryPlace(7, 245, 386, 10);
// Under the list.
constexpr QRect kUseAsReferencePlace(402, 242, 93, 13);

}  // namespace

CPageRecordChannel::CPageRecordChannel(QWidget* parent) : QWidget(parent), m_units(font()) {
    setMinimumSize(m_units.Size(kTemplateWidth, kTemplateHeight));
    resize(minimumSize());
    CFormBuilder form(this);
    m_chart = form.Place(new CBitChart, kChartPlace.x(), kChartPlace.y(), kChartPlace.width(), kChartPlace.height());
    m_list = form.Place(CreateToneList(), kListPlace.x(), kListPlace.y(), kListPlace.width(), kListPlace.height());
    m_summary = form.Label(kSummaryPlace.x(), kSummaryPlace.y(), kSummaryPlace.width(), kSummaryPlace.height(), {});
    m_useAsReference = form.Button(kUseAsReferencePlace.x(), kUseAsReferencePlace.y(), kUseAsReferencePlace.width(),
                                   kUseAsReferencePlace.height(), QStringLiteral("Use as live reference"));
    // Nothing has been read yet; the first load that yields a value enables the button.
    m_useAsReference->setEnabled(false);
    connect(m_useAsReference, &QPushButton::clicked, this, &CPageRecordChannel::UseAsReferenceRequested);
    FillToneList(m_list, QStringLiteral("channel"), 50, QStringLiteral("value"));
    m_chart->SetBits(&m_bits);
    ShowSummary();
}

void CPageRecordChannel::ShowSummary() {
    m_summary->setText(QString::fromStdString(LoadingSummary(TotalsOf(m_bits))));
}

// Each place is worked out from the template, not from the current geometry, so repeated resizes
// do not add up. With 30 pixels more width and 20 more height, the chart grows by both, the list
// moves right by 30 and grows by 20, and the button moves by both.
void CPageRecordChannel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
    const QRect chart = m_units.Rect(kChartPlace.x(), kChartPlace.y(), kChartPlace.width(), kChartPlace.height());
    const QRect list = m_units.Rect(kListPlace.x(), kListPlace.y(), kListPlace.width(), kListPlace.height());
    m_chart->setGeometry(chart.adjusted(0, 0, extra.width(), extra.height()));
    m_list->setGeometry(list.translated(extra.width(), 0).adjusted(0, 0, 0, extra.height()));
    const QRect summary =
        m_units.Rect(kSummaryPlace.x(), kSummaryPlace.y(), kSummaryPlace.width(), kSummaryPlace.height());
    m_summary->setGeometry(summary.translated(0, extra.height()).adjusted(0, 0, extra.width(), 0));
    m_useAsReference->move(m_units.Rect(kUseAsReferencePlace.x(), kUseAsReferencePlace.y(), 1, 1).topLeft() +
                           QPoint(extra.width(), extra.height()));
}

void CPageRecordChannel::LoadChannelBits(const std::string& path, int number) {
    const std::string value = CRecordReader(path, number).ChannelPageBits();
    // This check stands before m_bits is cleared, so that chart, list and summary still belong to
    // the same record when nothing was read.
    if (value.empty()) {
        return;
    }
    m_bits.clear();
    const std::vector<int> rows = ToneRowsByItemData(m_list);
    QWidget* rowsArea = m_list->viewport();
    // Painting is held back while the cells change one by one; the loop must not return early, or
    // the list would stay frozen.
    rowsArea->setUpdatesEnabled(false);
    const std::vector<ChannelToken> tokens = SplitChannelBits(value);
    for (size_t tone = 0; tone < tokens.size(); ++tone) {
        // Tokens past the last row still count in the chart.
        if (tone < rows.size() && rows[tone] >= 0) {
            m_list->item(rows[tone], kToneValueColumn)->setText(TesterText(tokens[tone].text));
        }
        m_bits.push_back(tokens[tone].bits);
    }
    rowsArea->setUpdatesEnabled(true);
    m_chart->SetBits(&m_bits);
    m_useAsReference->setEnabled(true);
    ShowSummary();
}

}  // namespace xdsl
