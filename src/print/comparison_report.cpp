/*
 * Prints two compared records as a one-page report: heading, two ruled tables, three lines on the
 * bit loadings, and a chart. The page is built strictly from top to bottom, since every call moves
 * the printer's writing position and the chart is placed from the last line of text. The PDF
 * variant runs the same job on a device in memory, so both outputs share one layout.
 */
#include "print/comparison_report.h"

#include <array>
#include <span>
#include <string>

#include "compare/loading_summary.h"
#include "compare/record_comparison.h"
#include "link/latin1_text.h"
#include "platform/program_title.h"
#include "print/report_printer.h"
#include "print/test_report.h"

namespace xdsl {
namespace {

// As the test report: state and standard first, then a row per quantity with its Up and Down.
constexpr std::array kFirstTable = {900, 1400, 1400};
// Label, then A, B and B - A for Up and again for Down. The widths add up to 4280 units, and six
// gaps of 60 make the table 4640 wide.
constexpr std::array kSecondTable = {800, 520, 520, 700, 520, 520, 700};
constexpr int kCellPadding = 60;
// The chart stands below the summary lines, room for its 15 bits and a gap.
constexpr int kChartDrop = 1350;

// Text in the report's 8-bit encoding: what Latin-1 cannot show becomes "?".
std::string Latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

std::string Latin1FromUtf8(const std::string& text) {
    // Decoded from UTF-8 first, so that a character of several bytes becomes one Latin-1 byte
    // instead of several wrong ones.
    return Latin1(QString::fromStdString(text));
}

// A missing difference leaves the text empty, and a verdict other than Better or Worse adds
// nothing. A difference of "3" judged Better reads "3 (better)".
std::string DifferenceCell(const ValueComparison& value) {
    std::string cell = value.difference.value_or("");
    if (value.verdict == Verdict::Better) {
        cell += " (better)";
    } else if (value.verdict == Verdict::Worse) {
        cell += " (worse)";
    }
    return cell;
}

}  // namespace

bool PrintComparisonReport(IReportDevice& device, const RecordComparison& comparison, const QString& nameA,
                           const QString& nameB, const ReportLabels& labels) {
    CReportPrinter printer(device);
    // Must come before BeginDocument, as the device takes an orientation only for a job not begun
    // yet.
    printer.SetOrientation(CReportPrinter::Portrait);
    if (!printer.BeginDocument(QString::fromLatin1(kAppName))) {
        return false;
    }
    // Fields by name: the table lambda below captures the body font.
    const ReportFonts fonts = SetUpReportJob(printer);
    const int body = fonts.body;
    const int title = fonts.title;
    constexpr int kLeft = CReportPrinter::AlignLeft;
    constexpr int kCentred = CReportPrinter::AlignCentre;
    printer.BeginPage();
    printer.SkipLines(body, 1);
    printer.PrintText(title, kComparisonTitle, kCentred, 0);
    printer.SkipLines(body, 1);
    printer.PrintText(body, "A: " + Latin1(nameA) + " (bars)", kLeft, 0);
    printer.PrintText(body, "B: " + Latin1(nameB) + " (outline)", kLeft, 0);
    printer.SkipLines(body, 1);

    // Prepares a table and leaves the small bold font selected for its heading row; the caller
    // switches to FontSmall before the value rows. The padding is set after ResetTable, which
    // would put the default back.
    auto table = [&](std::span<const int> columns) {
        printer.ResetTable();
        printer.SetColumns(columns);
        printer.SetRowRules(true);
        printer.SetCellPadding(kCellPadding);
        printer.SetFontVariant(body, CReportPrinter::FontSmallBold);
    };
    const auto& values = comparison.values;
    table(kFirstTable);
    printer.PrintRow(body, std::array<std::string, 3>{"", "A", "B"}, kCentred);
    printer.SetFontVariant(body, CReportPrinter::FontSmall);
    // Values 0 and 1 are state and standard, which have no Up and Down. The comparison must hold
    // at least these two.
    for (size_t i = 0; i < 2; ++i) {
        printer.PrintRow(body, std::array{QuantityLabel(labels, values[i].key), values[i].a, values[i].b}, kCentred);
    }
    printer.SkipLines(body, 1);
    table(kSecondTable);
    const std::string up = labels.up + " ";
    const std::string down = labels.down + " ";
    printer.PrintRow(
        body, std::array<std::string, 7>{"", up + "A", up + "B", up + "B - A", down + "A", down + "B", down + "B - A"},
        kCentred);
    printer.SetFontVariant(body, CReportPrinter::FontSmall);
    // The values after state and standard come in pairs, each quantity's Up before its Down.
    for (size_t i = 2; i + 1 < values.size(); i += 2) {
        const ValueComparison& u = values[i];
        const ValueComparison& d = values[i + 1];
        printer.PrintRow(
            body, std::array{QuantityLabel(labels, u.key), u.a, u.b, DifferenceCell(u), d.a, d.b, DifferenceCell(d)},
            kCentred);
    }

    printer.SetFontVariant(body, CReportPrinter::FontNormal);
    printer.SkipLines(body, 1);
    const LoadingTotals a = TotalsOf(comparison.bitsA);
    const LoadingTotals b = TotalsOf(comparison.bitsB);
    printer.PrintText(body, "A: " + Latin1FromUtf8(LoadingSummary(a)), kLeft, 0);
    printer.PrintText(body, "B: " + Latin1FromUtf8(LoadingSummary(b)), kLeft, 0);
    printer.PrintText(body, "B - A: " + Latin1FromUtf8(LoadingChange(a, b)), kLeft, 0);
    printer.SetFontVariant(body, CReportPrinter::FontSmall);
    // The position is that of the last line drawn by PrintText, here the B - A summary; table rows
    // do not update it. Text added after that line would move the chart down.
    const ReportChart chart = LayoutReportChart(printer.GetLastTextPosition(), comparison.bitsA, kChartDrop);
    // The outline of B starts from the origin of A's chart, so that both loadings lie on the same
    // axes.
    DrawReportChart(printer, chart, LayoutReportOutline(chart.origin, comparison.bitsB));
    printer.FinishPage();
    return printer.FinishDocument();
}

bool PrintComparisonReportPdf(const RecordComparison& comparison, const QString& nameA, const QString& nameB,
                              const ReportLabels& labels, const QPageLayout& layout, QByteArray& pdf) {
    return PrintPdfInMemory(layout, pdf, [&](IReportDevice& device) {
        return PrintComparisonReport(device, comparison, nameA, nameB, labels);
    });
}

}  // namespace xdsl
