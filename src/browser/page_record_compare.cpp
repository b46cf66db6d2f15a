/*
 * Puts two records side by side: one comparison result feeds the value table, the chart with its
 * overlay and the two-line summary. Compare replaces that result as a whole and then refreshes
 * every control from it, so the page never mixes two comparisons. The table's cells are made once
 * in the constructor and reused by each comparison, which is why colours and tool tips have to be
 * reset as well as set.
 */
#include "browser/page_record_compare.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "compare/loading_summary.h"
#include "records/record_reader.h"
#include "ui/bit_chart.h"
#include "ui/form_builder.h"
#include "ui/tester_text.h"

namespace xdsl {
namespace {

// The page's least size (the record pages' template), and its controls there, in dialog units.
constexpr int kPageWidth = 502;
constexpr int kPageHeight = 257;
constexpr QRect kNamesPlace(7, 4, 488, 10);
constexpr QRect kChartPlace(7, 16, 488, 120);
// The height of 20 units makes room for the two lines of the summary; it ends at 138 + 20 = 158,
// two units above the table.
constexpr QRect kSummaryPlace(7, 138, 488, 20);
constexpr QRect kTablePlace(7, 160, 428, 90);
constexpr QRect kPrintPlace(445, 236, 50, 14);

// File names are held as bytes in the file system's encoding, so they are decoded as such before
// they are shown.
QString FileText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

CPageRecordCompare::CPageRecordCompare(QWidget* parent) : QWidget(parent), m_units(font()) {
    setMinimumSize(m_units.Size(kPageWidth, kPageHeight));
    resize(minimumSize());
    CFormBuilder form(this);
    m_names = form.Label(kNamesPlace.x(), kNamesPlace.y(), kNamesPlace.width(), kNamesPlace.height(), {});
    m_chart = form.Place(new CBitChart, kChartPlace.x(), kChartPlace.y(), kChartPlace.width(), kChartPlace.height());
    m_summary = form.Label(kSummaryPlace.x(), kSummaryPlace.y(), kSummaryPlace.width(), kSummaryPlace.height(), {});
    // A label centres its text vertically by default; the two summary lines are to start at the
    // top, right under the chart.
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_table = form.Place(new QTableWidget, kTablePlace.x(), kTablePlace.y(), kTablePlace.width(), kTablePlace.height());
    m_print = form.Button(kPrintPlace.x(), kPrintPlace.y(), kPrintPlace.width(), kPrintPlace.height(),
                          QStringLiteral("print"));

    m_table->setColumnCount(4);
    // Row i shows entry i of the comparison's values, so the table has one row for each text key.
    m_table->setRowCount(static_cast<int>(kRecordTextKeyCount));
    // The captions stand in the order of the Column enum, by which Compare addresses the cells.
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("value"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B \u2212 A")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A table cell has no item until one is set, and item() returns null for it. Compare writes
    // through item() without a check, so every cell gets its item here.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column = 0; column < m_table->columnCount(); ++column) {
            m_table->setItem(row, column, new QTableWidgetItem);
        }
    }
    m_chart->SetBits(&m_comparison.bitsA);
    connect(m_print, &QPushButton::clicked, this, &CPageRecordCompare::PrintRequested);
}

// The chart's share is a whole-number division and the table takes what is left, so no pixel is
// lost: of 100 extra pixels the chart gets 33 and the table 67. The summary and the table move
// down by the chart's share, and the print button stays in the lower right corner.
void CPageRecordCompare::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
    auto place = [this](const QRect& rect) { return m_units.Rect(rect.x(), rect.y(), rect.width(), rect.height()); };
    // The chart takes the extra width and a third of the extra height, the table the rest.
    const int chartExtra = extra.height() / 3;
    m_names->setGeometry(place(kNamesPlace).adjusted(0, 0, extra.width(), 0));
    m_chart->setGeometry(place(kChartPlace).adjusted(0, 0, extra.width(), chartExtra));
    m_summary->setGeometry(place(kSummaryPlace).translated(0, chartExtra).adjusted(0, 0, extra.width(), 0));
    m_table->setGeometry(
        place(kTablePlace).translated(0, chartExtra).adjusted(0, 0, extra.width(), extra.height() - chartExtra));
    m_print->move(place(kPrintPlace).topLeft() + QPoint(extra.width(), extra.height()));
}

void CPageRecordCompare::Compare(const std::string& fileA, int numberA, const std::string& fileB, int numberB,
                                 const ReportLabels& labels) {
    // This replaces the bit vectors whose addresses the chart was given, so the chart is handed
    // both again at the end of this method.
    m_comparison = CompareRecords(CRecordReader(fileA, numberA), CRecordReader(fileB, numberB));
    m_nameA = FileText(RecordName(fileA, numberA));
    m_nameB = FileText(RecordName(fileB, numberB));
    // Both names go in through one arg call. With chained calls, a "%2" inside the first file name
    // would be taken for the second placeholder.
    m_names->setText(QStringLiteral("A: %1      B: %2").arg(m_nameA, m_nameB));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // The index is not checked: the comparison must hold at least as many values as the table
        // has rows.
        const ValueComparison& value = m_comparison.values[static_cast<size_t>(row)];
        m_table->item(row, LabelColumn)->setText(TesterText(ValueLabel(labels, value.key)));
        m_table->item(row, AColumn)->setText(TesterText(value.a));
        m_table->item(row, BColumn)->setText(TesterText(value.b));
        QTableWidgetItem* difference = m_table->item(row, DifferenceColumn);
        // A value without a difference gets an empty cell, which also removes the text of an
        // earlier comparison.
        difference->setText(TesterText(value.difference.value_or("")));
        switch (value.verdict) {
            case Verdict::Better:
                difference->setForeground(QColor::fromRgb(kBetter));
                difference->setToolTip(QStringLiteral("better"));
                break;
            case Verdict::Worse:
                difference->setForeground(QColor::fromRgb(kWorse));
                difference->setToolTip(QStringLiteral("worse"));
                break;
            case Verdict::Unchanged:
            case Verdict::None:
                // An empty variant removes the cell's own colour, so that it falls back to the
                // table's normal text colour. Without this, a difference that was green in the
                // last comparison would stay green.
                difference->setData(Qt::ForegroundRole, QVariant());
                difference->setToolTip({});
                break;
        }
    }
    const LoadingTotals a = TotalsOf(m_comparison.bitsA);
    const LoadingTotals b = TotalsOf(m_comparison.bitsB);
    m_summary->setText(QStringLiteral("A: %1      B: %2\nB \u2212 A: %3")
                           .arg(QString::fromStdString(LoadingSummary(a)), QString::fromStdString(LoadingSummary(b)),
                                QString::fromStdString(LoadingChange(a, b))));
    m_chart->SetBits(&m_comparison.bitsA);
    m_chart->SetOverlay(&m_comparison.bitsB, m_nameA, m_nameB, QStringLiteral("A"), QStringLiteral("B"));
}

}  // namespace xdsl
