/*
 * Turns record numbers and a record file into printed pages or an in-memory PDF. A job sets up
 * fonts and margins, reads the file once, then for each record prints the heading, two tables and
 * the bit chart, with a verdict block after them when a qualification profile is given. Text and
 * tables move the printer's line cursor down the page, whereas the chart is laid out as plain
 * geometry and painted straight on the device, so later text has to be moved past it by hand. The
 * layout functions only compute lines and labels, and the PDF entry point runs the same job on
 * another device.
 */
#include "print/test_report.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <algorithm>
#include <array>
#include <string_view>

#include "fileio/atomic_file.h"
#include "link/latin1_text.h"
#include "link/value_rows.h"
#include "print/report_printer.h"
#include "qualify/qualify_judge.h"
#include "records/profile_file.h"
#include "records/record_format.h"
#include "records/record_reader.h"

namespace xdsl {
namespace {

// Print settings of a job.
const QString kFace = QStringLiteral("Arial Greek");
constexpr int kBodySize = 11;
constexpr int kBodySmallSize = 8;
constexpr int kTitleSize = 18;
constexpr int kTitleSmallSize = 10;
constexpr int kTopMargin = 40;  // points
// Bottom and side margins are in device units, unlike the top margin above.
constexpr int kBottomMargin = 160;
constexpr int kSideMargin = 200;
constexpr int kLineSpacing = 5;  // points
constexpr int kTableCellPadding = 100;
// The widths of both tables add up to 2600, so their outer edges line up; change them together.
constexpr std::array kFirstTable = {800, 1800};
constexpr std::array kSecondTable = {800, 900, 900};

// The chart, in device units.
constexpr int kChartLeft = 150;
constexpr int kUnitsPerBit = 70;
// Narrower than the 10-unit chart pen, so the bars of neighbouring tones overlap by 2 units and
// form a solid shape.
constexpr int kUnitsPerTone = 8;
constexpr int kAxisTones = 512;
constexpr int kAxisBits = 15;
constexpr int kScaleStep = 210;  // three bits
constexpr int kToneTickStep = 256;
constexpr int kTickLength = 10;
constexpr int kToneLabelStep = 32;
constexpr int kToneLabelShift = 40;
const QColor kChartRed(255, 0, 0);
const QColor kLabelInk(0, 0, 0);
const QColor kOutlineBlue(0, 0, 255);

// A label of the bit scale. `x` is a position on the page, not an offset from the chart's x0; only
// the height follows the chart.
struct ScaleLabel {
    int x;
    int rise;  // above y0
    const char* text;
};
constexpr std::array<ScaleLabel, 6> kScaleLabels = {{{5, 0, "0 bit"},
                                                     {5, 220, "3 bit"},
                                                     {5, 430, "6 bit"},
                                                     {5, 640, "9 bit"},
                                                     {1, 850, "12 bit"},
                                                     {1, 1045, "15 bit"}}};

// The labels of the second table's physical rows, in the order of the shared row table; the
// statistics rows keep their fixed labels.
constexpr std::array<const std::string ReportLabels::*, kPhysicalRows.size()> kPhysicalLabels = {
    &ReportLabels::interRate, &ReportLabels::fastRate,    &ReportLabels::maxRate,
    &ReportLabels::atten,     &ReportLabels::noiseMargin, &ReportLabels::output,
};

// One record's values as the report reads them.
class CReportRecord {
  public:
    CReportRecord(const FileResult& read, const std::string& content, int number)
        : m_reader(read, content, number), m_texts(m_reader.ReportTexts()) {}

    // The key must be one of the first kRecordTextKeyCount entries of kRecordKeys: the position
    // found is used as the index without a test for a miss.
    const std::string& Value(std::string_view key) const {
        const auto found = std::find(kRecordKeys.begin(), kRecordKeys.begin() + kRecordTextKeyCount, key);
        return m_texts[static_cast<size_t>(found - kRecordKeys.begin())];
    }
    // Splits the record's bits anew on each call; the index in the result is the tone number, and
    // an empty result means no chart.
    std::vector<uint16_t> Bits() const {
        std::vector<uint16_t> bits;
        for (const ChannelToken& token : SplitChannelBits(m_reader.ReportBits())) {
            bits.push_back(token.bits);
        }
        return bits;
    }

  private:
    // Declared before m_texts because members are initialised in this order and m_texts is filled
    // from the reader.
    CRecordReader m_reader;
    std::array<std::string, kRecordTextKeyCount> m_texts;
};

void SetUpTable(CReportPrinter& printer, int body, std::span<const int> widths) {
    printer.SetFontVariant(body, CReportPrinter::FontBold);
    // The reset comes before the padding and the rules, since it puts the padding back to 50 and
    // turns the rules off.
    printer.ResetTable();
    printer.SetColumns(widths);
    printer.SetRowRules(true);
    printer.SetCellPadding(kTableCellPadding);
}

void PrintRecordBody(CReportPrinter& printer, int body, const ReportLabels& labels, const CReportRecord& record) {
    constexpr int kCentred = CReportPrinter::AlignCentre;
    SetUpTable(printer, body, kFirstTable);
    printer.PrintRow(body, std::array{labels.state, record.Value("status")}, kCentred);
    printer.PrintRow(body, std::array{labels.standard, record.Value("mode")}, kCentred);

    SetUpTable(printer, body, kSecondTable);
    printer.PrintRow(body, std::array{std::string(), labels.up, labels.down}, kCentred);
    // Labels and rows are paired by index alone, so a change to the order of kPhysicalRows needs
    // the same change in kPhysicalLabels.
    for (size_t i = 0; i < kPhysicalRows.size(); ++i) {
        const ValueRow& row = kPhysicalRows[i];
        printer.PrintRow(
            body, std::array{labels.*kPhysicalLabels[i], record.Value(row.upKey), record.Value(row.downKey)}, kCentred);
    }
    for (const ValueRow& row : kStatisticsRows) {
        printer.PrintRow(body, std::array{std::string(row.label), record.Value(row.upKey), record.Value(row.downKey)},
                         kCentred);
    }

    const std::vector<uint16_t> bits = record.Bits();
    if (!bits.empty()) {
        // Table rows do not move the last text position, so the chart hangs from the record
        // heading printed before the tables. The drop of 4300 must therefore span both tables and
        // the chart's own height of 1050 (15 bits of 70 units).
        DrawReportChart(printer, LayoutReportChart(printer.GetLastTextPosition(), bits), {});
    }
}

// The lines below the chart, and the chart's labels below its axis.
constexpr int kBelowChart = kReportChartDrop + 400;

// The qualification block: below the chart (or the tables, without bits), the profile's name, the
// verdict, then each check that warned or failed with its value and what decided it.
void PrintVerdictBlock(CReportPrinter& printer, int body, const QualifyProfile& profile, const CReportRecord& record,
                       bool chart) {
    LineValues values;
    // Judge() gets the values by position, in the order of kRecordKeys.
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = record.Value(kRecordKeys[i]);
    }
    const Judgement judgement = Judge(profile, values);
    printer.SetFontVariant(body, CReportPrinter::FontNormal);
    // Down past the chart's labels; a page break on the way ends the skip at the next page's top.
    const int below = printer.GetLastTextPosition().y() + (chart ? kBelowChart : 0);
    // Painting the chart left the line cursor just below the tables, so blank lines carry it down.
    // With the heading at y 1000 the target is 1000 + 4300 + 400 = 5700. If a skip leaves the
    // cursor no lower than before, a new page has begun and the loop stops, or it would run down
    // that page to the same height.
    for (int y = printer.CurrentY(); y < below;) {
        printer.SkipLines(body, 1);
        if (printer.CurrentY() <= y) {
            break;
        }
        y = printer.CurrentY();
    }
    printer.SkipLines(body, 1);
    // Shifts each character by the distance from 'a' to 'A' without testing it, so it suits only
    // names made of the letters a to z.
    auto upper = [](Verdict verdict) {
        std::string text = VerdictName(verdict);
        for (char& c : text) {
            c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    };
    printer.SetFontVariant(body, CReportPrinter::FontBold);
    // PrintText takes Latin-1 bytes, so the profile's UTF-8 name is converted first, as is each
    // reason below.
    printer.PrintText(body, "Qualification: " + Utf8ToLatin1(profile.name) + " - " + upper(judgement.verdict),
                      CReportPrinter::AlignLeft, 0);
    printer.SetFontVariant(body, CReportPrinter::FontNormal);
    for (size_t i = 0; i < judgement.checks.size(); ++i) {
        // The verdict at index i belongs to the profile's check at index i, which supplies the
        // key; passed checks are skipped without shifting that pairing.
        const CheckVerdict& check = judgement.checks[i];
        if (check.verdict == Verdict::kPass) {
            continue;
        }
        printer.PrintText(body,
                          profile.checks[i].key + " = " + (check.value.empty() ? "-" : check.value) + ": " +
                              upper(check.verdict) + " (" + Utf8ToLatin1(check.reason) + ")",
                          CReportPrinter::AlignLeft, 0);
    }
}

}  // namespace

// With ends 7 and 3, a record range gets the range message, but printing all records is accepted.
// With ends 0 and 3 every choice gets the number prompt, since that test comes first.
const char* PrintRangeRefusal(int choice, int from, int to) {
    auto isRecord = [](int n) { return n >= 1 && n <= kRecordCount; };
    if (!isRecord(from) || !isRecord(to)) {
        return kRecordNumberPrompt;
    }
    if (choice == PrintRecordRange && to < from) {
        return kInvalidRangeMessage;
    }
    return nullptr;
}

// Does not check the numbers against 1 to 50; that is PrintRangeRefusal's part. An unknown choice
// gives an empty list.
std::vector<int> RecordsToPrint(int choice, int current, int from, int to) {
    std::vector<int> records;
    if (choice == PrintCurrentRecord) {
        records.push_back(current);
    } else if (choice == PrintAllRecords) {
        for (int n = 1; n <= kRecordCount; ++n) {
            records.push_back(n);
        }
    } else if (choice == PrintRecordRange) {
        for (int n = from; n <= to; ++n) {
            records.push_back(n);
        }
    }
    return records;
}

// For lastText (200, 1000) and the default drop the origin is (350, 5300). A tone 10 with 4 bits
// then gives a bar at x = 350 + 80 = 430, from y = 5300 - 280 = 5020 down to 5300.
ReportChart LayoutReportChart(QPoint lastText, std::span<const uint16_t> bits, int drop) {
    ReportChart chart;
    const int x0 = lastText.x() + kChartLeft;
    const int y0 = lastText.y() + drop;
    chart.origin = QPoint(x0, y0);
    // Room for the bars and the 23 fixed lines: two axes, 5 scale ticks and 16 tone ticks.
    chart.lines.reserve(bits.size() + 24);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] != 0) {
            const int x = x0 + kUnitsPerTone * static_cast<int>(i);
            chart.lines.emplace_back(x, y0 - kUnitsPerBit * bits[i], x, y0);
        }
    }
    chart.lines.emplace_back(x0, y0, x0 + kUnitsPerTone * kAxisTones, y0);
    // Moved right by half the pen's width, so that the left edge of the stroke falls on x0.
    chart.lines.emplace_back(x0 + 5, y0 - kUnitsPerBit * kAxisBits, x0 + 5, y0);
    for (int k = 1; k <= 5; ++k) {
        chart.lines.emplace_back(x0, y0 - kScaleStep * k, x0 + kTickLength, y0 - kScaleStep * k);
    }
    // Ticks stand at tones 0, 32 and so on up to 480 (15 * 256 = 3840 units); the end of the axis
    // at 512 has a label only.
    for (int k = 0; k <= 15; ++k) {
        chart.lines.emplace_back(x0 + kToneTickStep * k, y0 + kTickLength, x0 + kToneTickStep * k, y0);
    }
    for (const ScaleLabel& label : kScaleLabels) {
        chart.labels.push_back({QPoint(label.x, y0 - label.rise), QString::fromLatin1(label.text)});
    }
    for (int t = 0; t <= kAxisTones; t += kToneLabelStep) {
        chart.labels.push_back(
            {QPoint(x0 - kToneLabelShift + kUnitsPerTone * t, y0 + kTickLength), QString::number(t)});
    }
    return chart;
}

// For bits {2, 2, 0, 3} and origin (0, 0): a step up to -140 at x = -4, tops to x = 12, a step
// down to 0, a step up to -210 at x = 20, a top to x = 28 and a step down. Equal neighbours get no
// step between them, and empty bits give no lines.
std::vector<QLine> LayoutReportOutline(QPoint origin, std::span<const uint16_t> bits) {
    std::vector<QLine> lines;
    int previousY = origin.y();
    // Runs one past the last tone, where the height counts as the baseline, so that the outline
    // closes after a loaded last tone.
    for (size_t i = 0; i <= bits.size(); ++i) {
        // Tone i's bar is a line centred on x0 + 8i: its span runs half a tone either side.
        const int x = origin.x() + kUnitsPerTone * static_cast<int>(i) - kUnitsPerTone / 2;
        const int y = i < bits.size() ? origin.y() - kUnitsPerBit * bits[i] : origin.y();
        if (y != previousY) {
            lines.emplace_back(x, previousY, x, y);
        }
        if (i < bits.size() && bits[i] != 0) {
            lines.emplace_back(x, y, x + kUnitsPerTone, y);
        }
        previousY = y;
    }
    return lines;
}

// Each call adds two font sets to the printer, which holds at most ten, so call it once per job.
ReportFonts SetUpReportJob(CReportPrinter& printer) {
    ReportFonts fonts;
    fonts.body = printer.AddFont(kFace, kBodySize, kBodySmallSize, CReportPrinter::FontNormal);
    fonts.title = printer.AddFont(kFace, kTitleSize, kTitleSmallSize, CReportPrinter::FontNormal);
    printer.SetMargins(kTopMargin, kBottomMargin, kSideMargin, kSideMargin);
    printer.SetLineSpacing(kLineSpacing);
    return fonts;
}

void DrawReportChart(CReportPrinter& printer, const ReportChart& chart, std::span<const QLine> outline) {
    QPainter& painter = printer.GetPrinterDC();
    // The painter is active only while a job runs; outside one nothing is drawn.
    if (!painter.isActive()) {
        return;
    }
    painter.save();
    // Flat caps end a bar exactly at its bit level; other caps would add half the pen's width.
    painter.setPen(QPen(kChartRed, kChartPenWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(chart.lines.data(), static_cast<int>(chart.lines.size()));
    if (!outline.empty()) {
        // Square caps fill the corners where the separate steps and tops meet. Drawn after the
        // bars, the outline lies over them.
        painter.setPen(QPen(kOutlineBlue, kChartPenWidth / 2, Qt::SolidLine, Qt::SquareCap));
        painter.drawLines(outline.data(), static_cast<int>(outline.size()));
    }
    // The labels in the selected font and the default text colour.
    painter.setPen(kLabelInk);
    // drawText places text by its baseline, so the ascent is added to each top-left corner. It is
    // measured for the painter's device, as the screen's resolution would give another height.
    const int ascent = QFontMetrics(painter.font(), painter.device()).ascent();
    for (const ReportChart::Label& label : chart.labels) {
        painter.drawText(label.topLeft + QPoint(0, ascent), label.text);
    }
    painter.restore();
}

bool PrintTestReport(IReportDevice& device, const std::string& file, std::span<const int> records,
                     const ReportLabels& labels, const QualifyProfile* profile) {
    CReportPrinter printer(device);
    // Must precede BeginDocument, since the orientation applies only to a job not yet begun.
    printer.SetOrientation(CReportPrinter::Portrait);
    if (!printer.BeginDocument(QString::fromLatin1(kReportDocumentName))) {
        return false;
    }
    // Bound by position to ReportFonts' members; both are plain ints, so a swap would still
    // compile.
    const auto [body, title] = SetUpReportJob(printer);
    // The file is read once for all pages; a file over the record files' limit reads as empty.
    std::string content;
    const FileResult read = ReadWholeFile(file, CProfileFile::kMaxFileSize, content);
    for (int number : records) {
        printer.BeginPage();
        // The record body leaves the body set bold: the heading is normal on every page.
        printer.SetFontVariant(body, CReportPrinter::FontNormal);
        printer.SkipLines(body, 1);
        printer.PrintText(title, labels.title, CReportPrinter::AlignCentre, 0);
        printer.SkipLines(body, 1);
        printer.PrintText(body, labels.recordHeading + "." + std::to_string(number), CReportPrinter::AlignLeft, 0);
        printer.SkipLines(body, 2);
        const CReportRecord record(read, content, number);
        PrintRecordBody(printer, body, labels, record);
        if (profile != nullptr) {
            // Comes after the record body, because it starts from the cursor below the tables and
            // measures from the heading, which is still the last text printed.
            PrintVerdictBlock(printer, body, *profile, record, !record.Bits().empty());
        }
        printer.FinishPage();
    }
    // Tells only whether the device completed the job; a file that could not be read does not make
    // it false.
    return printer.FinishDocument();
}

QPageLayout ReportPdfLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

bool PrintTestReportPdf(const std::string& file, std::span<const int> records, const ReportLabels& labels,
                        const QPageLayout& layout, QByteArray& pdf, const QualifyProfile* profile) {
    pdf.clear();
    // The buffer writes into `pdf`, the writer into the buffer and the device onto the writer;
    // declared in this order, each is destroyed before what it writes to.
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return false;
    }
    QPdfWriter writer(&buffer);
    writer.setPageLayout(layout);
    CPdfReportDevice device(writer);
    return PrintTestReport(device, file, records, labels, profile);
}

}  // namespace xdsl
