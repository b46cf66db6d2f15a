// CPageRecordCompare: the "Comparison" page of the record browser. It shows two records (A, the
// record the browser shows, and B, the one the user picked) as the record pages read them: the
// 24 values side by side with B - A, each difference coloured by whether the line got better
// (green) or worse (red); both bit loadings on one chart, A as bars and B as an outline, with a
// legend naming each "file · No.N" and the chart's cursor; and the summary of both loadings and
// their change. "print" emits PrintRequested, which the printing code connects to. Owned by the
// browser's property sheet; UI thread only; a record that cannot be read shows the readers'
// defaults, as the other pages do.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "compare/record_comparison.h"
#include "records/report_labels.h"
#include "ui/dialog_units.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace xdsl {

class CBitChart;

class CPageRecordCompare : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Comparison";
    // The colours of a difference that is better and one that is worse.
    static constexpr QRgb kBetter = 0xFF007000;
    static constexpr QRgb kWorse = 0xFFC00000;
    enum Column { LabelColumn = 0, AColumn = 1, BColumn = 2, DifferenceColumn = 3 };

    explicit CPageRecordCompare(QWidget* parent = nullptr);

    // Reads record `numberA` of `fileA` and record `numberB` of `fileB` and shows them; the rows
    // are labelled with `labels`.
    void Compare(const std::string& fileA, int numberA, const std::string& fileB, int numberB,
                 const ReportLabels& labels);

    const RecordComparison& Comparison() const { return m_comparison; }
    // "file · No.N" of each record, as the legend and the printed page name them.
    const QString& NameA() const { return m_nameA; }
    const QString& NameB() const { return m_nameB; }

    QLabel* Names() const { return m_names; }
    QTableWidget* Table() const { return m_table; }
    CBitChart* Chart() const { return m_chart; }
    QLabel* Summary() const { return m_summary; }
    QPushButton* PrintButton() const { return m_print; }
    const CDialogUnits& Units() const { return m_units; }
    QSize sizeHint() const override { return minimumSize(); }

  signals:
    // "print" was pressed; Comparison(), NameA() and NameB() say what to print.
    void PrintRequested();

  protected:
    // A larger page gives the room to the chart's width and the table's height.
    void resizeEvent(QResizeEvent* event) override;

  private:
    CDialogUnits m_units;
    QLabel* m_names = nullptr;
    CBitChart* m_chart = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_print = nullptr;
    RecordComparison m_comparison;
    QString m_nameA;
    QString m_nameB;
};

}  // namespace xdsl
