// The test report: one page per chosen record of a record file, with the title, the record
// heading, the two ruled tables of the record's line values and the chart of the bits loaded on
// each tone. Widget-free, so that the print command and the command-line tool print the same
// pages through the same code; runs on the thread that prints, needs a QGuiApplication.
#pragma once

#include <QByteArray>
#include <QLine>
#include <QPageLayout>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/program_title.h"
#include "print/report_device.h"
#include "records/report_labels.h"

namespace xdsl {

// The title a report job is known by in the print queue and in a PDF's properties.
inline constexpr const char* kReportDocumentName = kAppName;

// The print range dialog's choices.
enum PrintChoice { PrintCurrentRecord = 0, PrintAllRecords = 1, PrintRecordRange = 2 };

// What the print range dialog and the command-line tool say when they refuse a range: an end
// that is no whole number from 1 to 50, and a reversed range.
inline constexpr const char* kRecordNumberPrompt = "Please enter an integer between 1 and 50.";
inline constexpr const char* kInvalidRangeMessage = "Invalid print range";
// The refusal of a choice with its ends, in the dialog's order of checks (both ends in 1..50
// whatever the choice, then the order of a range); nullptr when it may be printed.
const char* PrintRangeRefusal(int choice, int from, int to);

// The record numbers that a choice prints, in order: the current record; all fifty, whether the
// file holds them or not; or from `from` to `to` ascending (nothing when to < from).
std::vector<int> RecordsToPrint(int choice, int current, int from, int to);

// The bit chart of one record in device units, below the last text line at `lastText`: the lines
// drawn with the chart's red pen (the bars, a tone of 0 bits drawing none, then the axes and the
// ticks) and the labels, each placed by its top-left corner.
struct ReportChart {
    struct Label {
        QPoint topLeft;
        QString text;
    };
    QPoint origin;  // (x0, y0): tone 0 at bit level 0
    std::vector<QLine> lines;
    std::vector<Label> labels;
};
// The chart stands this far (device units) below the last text line: under the report's tables.
inline constexpr int kReportChartDrop = 4300;
ReportChart LayoutReportChart(QPoint lastText, std::span<const uint16_t> bits, int drop = kReportChartDrop);
// A second bit loading over a chart laid out at `origin`, as the outline of its bars: each tone's
// top and the steps between neighbouring tones.
std::vector<QLine> LayoutReportOutline(QPoint origin, std::span<const uint16_t> bits);

inline constexpr int kChartPenWidth = 10;

class CReportPrinter;
struct QualifyProfile;

// The fonts, margins and line spacing every report job is printed with, set on `printer` once
// its job has begun: the body and the title font sets.
struct ReportFonts {
    int body = -1;
    int title = -1;
};
ReportFonts SetUpReportJob(CReportPrinter& printer);
// Draws `chart` with the chart's red pen, then `outline` in a thinner blue, then the labels.
void DrawReportChart(CReportPrinter& printer, const ReportChart& chart, std::span<const QLine> outline);

// Prints `records` of the record file at `file` on `device`, one page each, under
// kReportDocumentName. A file or record that cannot be read prints as empty cells without a
// chart. With a qualification profile, each record's chart is followed by the profile's name, its
// verdict and one line per check that warned or failed (on the next page when they do not fit);
// without one the pages are as they always were. False when the device could not start or end the job.
bool PrintTestReport(IReportDevice& device, const std::string& file, std::span<const int> records,
                     const ReportLabels& labels, const QualifyProfile* profile = nullptr);

// The paper of a report written as a PDF file without a printer: A4, portrait, with a printable
// area 10 points in from each edge, as a printer has.
QPageLayout ReportPdfLayout();

// Prints the report as PrintTestReport() does into a PDF document held in `pdf` (emptied first),
// on the paper of `layout`, so that the caller writes the file through the atomic writer. False
// when the job could not start or end.
bool PrintTestReportPdf(const std::string& file, std::span<const int> records, const ReportLabels& labels,
                        const QPageLayout& layout, QByteArray& pdf, const QualifyProfile* profile = nullptr);

}  // namespace xdsl
