// The test report: the records a print choice gives, the page of a record on a recording device
// (title, heading, both tables with each value under its direction, the chart's lines and labels in
// device units), and whole jobs printed into PDF files and read back with poppler-utils.
#include "print/test_report.h"

#include <QFontMetrics>
#include <QPdfWriter>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "print/poppler.h"
#include "print/recording_device.h"
#include "print/report_printer.h"
#include "records/report_labels.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CRecordingDevice;
using test::RecordedText;

// 5 * 600 / 72 is 41.67, rounded up to whole device units. The chart test adds this gap to the
// font height to get the step from one text line to the next.
constexpr int kSpacing = 42;  // 5 points at 600 dots per inch
// Table rules are recorded as lines too, so the tests tell the chart's lines from them by this pen
// colour.
const QColor kRed(255, 0, 0);

// Each case goes through PrintRangeRefusal() first, and RecordsToPrint() is called just for the
// cases it accepts. The records listed beside a refusal are therefore not compared. The last case,
// 51 to 0, breaks both rules and expects the record number prompt, so the number check has to come
// before the order check.
TEST(TestReport, ChoicesGiveTheirRecordsAndTheDialogsRefusals) {
    struct Case {
        int choice, current, from, to;
        std::vector<int> records;
        const char* refusal;
    };
    // The numbers 1 to 50: printing all records means every record number, whatever the file
    // holds.
    std::vector<int> all(50);
    std::iota(all.begin(), all.end(), 1);
    const Case cases[] = {
        {PrintCurrentRecord, 7, 1, 1, {7}, nullptr},
        {PrintAllRecords, 7, 1, 1, all, nullptr},
        {PrintRecordRange, 7, 5, 5, {5}, nullptr},
        {PrintRecordRange, 7, 3, 6, {3, 4, 5, 6}, nullptr},
        // The order of the ends matters only for a range.
        {PrintRecordRange, 7, 7, 3, {}, kInvalidRangeMessage},
        {PrintAllRecords, 7, 7, 3, all, nullptr},
        {PrintCurrentRecord, 7, 7, 3, {7}, nullptr},
        // Both ends must be record numbers whatever the choice.
        {PrintCurrentRecord, 7, 0, 1, {7}, kRecordNumberPrompt},
        {PrintAllRecords, 7, 1, 51, all, kRecordNumberPrompt},
        {PrintRecordRange, 7, 51, 0, {}, kRecordNumberPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.choice << " " << c.from << "-" << c.to);
        // EXPECT_STREQ takes two null pointers as equal and a null as different from an empty
        // string, so an accepted choice must give a null refusal, not "".
        EXPECT_STREQ(PrintRangeRefusal(c.choice, c.from, c.to), c.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(RecordsToPrint(c.choice, c.current, c.from, c.to), c.records);
        }
    }
}

// A record file in a fresh folder.
struct RecordFile {
    // Members are initialised in the order they are declared, so the folder has to stand before
    // the path that is made from it.
    test::CTempFolder folder;
    std::string path = folder.File("records.dsl");

    // A constructor cannot use ASSERT_TRUE, which returns from the function. A failed write is
    // recorded as a failure and the test runs on.
    explicit RecordFile(const std::map<int, test::RecordKeys>& records) {
        EXPECT_TRUE(test::WriteRecords(path, records));
    }
};

// The page's texts grouped by line (their baseline), left to right.
std::map<int, std::vector<RecordedText>> TextLines(const CRecordingDevice& device, int page) {
    // The map is ordered by y, so its lines run from the top of the page down. Texts share a line
    // only when their baselines are exactly equal, which the cells of one table row must therefore
    // have.
    std::map<int, std::vector<RecordedText>> lines;
    for (const RecordedText& text : device.Texts()) {
        if (text.page == page) {
            lines[text.baseline.y()].push_back(text);
        }
    }
    for (auto& [y, texts] : lines) {
        // The device lists texts in the order they were drawn. Sorting by x makes the result
        // depend on where they stand instead.
        std::sort(texts.begin(), texts.end(),
                  [](const RecordedText& a, const RecordedText& b) { return a.baseline.x() < b.baseline.x(); });
    }
    return lines;
}

std::vector<QString> Words(const std::vector<RecordedText>& line) {
    std::vector<QString> words;
    for (const RecordedText& text : line) {
        words.push_back(text.text);
    }
    return words;
}

// The line whose first text is `label`.
std::vector<QString> RowOf(const CRecordingDevice& device, int page, const QString& label) {
    // A line exists only once a text was put into it, so front() is valid here. The label must be
    // the leftmost text of its line, and the topmost such line wins.
    for (const auto& [y, line] : TextLines(device, page)) {
        if (line.front().text == label) {
            return Words(line);
        }
    }
    // No such line gives an empty row, which differs from every row the tests expect and so fails
    // their comparison.
    return {};
}

// Gives the first text drawn on the page that matches in full, or null. The pointer leads into the
// list behind device.Texts(), so it must not be kept once that list changes.
const RecordedText* Find(const CRecordingDevice& device, int page, const QString& text) {
    for (const RecordedText& recorded : device.Texts()) {
        if (recorded.page == page && recorded.text == text) {
            return &recorded;
        }
    }
    return nullptr;
}

// Records 2 and 3 go onto pages 1 and 2, so page and record numbers differ and the heading must
// follow the record. Record 2 has values and record 3 is not in the file, yet the job must still
// succeed and give it a full page of labels.
TEST(TestReport, EachPageHasTheTitleTheHeadingAndBothTablesOfItsRecord) {
    // Longer than the 99 bytes a cell keeps, so the cut shows in the State row.
    const std::string longState(150, 'S');
    RecordFile file({{2,
                      {{"status", longState},
                       {"mode", "G.992.5|x"},
                       {"jiaozhi_up", "1024"},
                       {"jiaozhi_dn", "8192"},
                       {"power_up", "-2.5"},
                       {"power_dn", "19.5"},
                       {"delay_dn", "16"}}}});
    CRecordingDevice device;
    const int records[] = {2, 3};
    ASSERT_TRUE(PrintTestReport(device, file.path, records, EnglishReportLabels()));
    EXPECT_EQ(device.Pages(), 2);
    EXPECT_EQ(device.documentName, QStringLiteral("Varnel xDSL Test Management Software "));
    EXPECT_EQ(device.orientation, QPageLayout::Portrait);

    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        const RecordedText* title = Find(device, page, QStringLiteral("ADSL Test Report"));
        ASSERT_NE(title, nullptr);
        // 18 points at 600 dots per inch: 18 * 600 / 72 = 150.
        EXPECT_EQ(title->font.pixelSize(), 150);
        EXPECT_EQ(title->font.weight(), QFont::Normal);
        const int titleWidth = QFontMetrics(title->font, &device).horizontalAdvance(title->text);
        // Centred between side margins of 200 units each. The two halves are rounded down
        // separately, so merging them into one division could move the expected value by a unit.
        EXPECT_EQ(title->baseline.x(), 200 + (CRecordingDevice::kWidth - 400) / 2 - titleWidth / 2);
        // The heading has one weight on every page, though the tables leave the body set bold.
        const RecordedText* heading = Find(device, page, QStringLiteral("Test Record No.%1").arg(page + 1));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->baseline.x(), 200);
        // 11 points at 600 dots per inch are 91.67 units, rounded to 92.
        EXPECT_EQ(heading->font.pixelSize(), 92);
        EXPECT_EQ(heading->font.weight(), QFont::Normal);
        const RecordedText* state = Find(device, page, QStringLiteral("State"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->font.weight(), QFont::Bold);
        // The cell above the row labels has no text, so "Up" is the leftmost text of the heading
        // row and serves as its label.
        EXPECT_EQ(RowOf(device, page, QStringLiteral("Up")), std::vector<QString>({"Up", "Down"}));
    }
    // Values are cut to 99 bytes; a "|" in a value stays in its cell.
    EXPECT_EQ(RowOf(device, 1, QStringLiteral("State")),
              std::vector<QString>({"State", QString::fromStdString(longState.substr(0, 99))}));
    EXPECT_EQ(RowOf(device, 1, QStringLiteral("Standard")), std::vector<QString>({"Standard", "G.992.5|x"}));
    EXPECT_EQ(RowOf(device, 1, QStringLiteral("InterRate")), std::vector<QString>({"InterRate", "1024", "8192"}));
    EXPECT_EQ(RowOf(device, 1, QStringLiteral("Output")), std::vector<QString>({"Output", "-2.5", "19.5"}));
    // The record has no delay_up. An empty cell records no text, so the row reads as the label and
    // the one value.
    EXPECT_EQ(RowOf(device, 1, QStringLiteral("DELAY")), std::vector<QString>({"DELAY", "16"}));
    // A record the file lacks: the labels and empty cells.
    for (const char* label : {"State", "Standard", "InterRate", "FastRate", "MaxRate", "Atten", "Noise Margin",
                              "Output", "INP", "HEC", "OCD", "LCD", "DELAY"}) {
        EXPECT_EQ(RowOf(device, 2, QString::fromLatin1(label)), std::vector<QString>({QString::fromLatin1(label)}))
            << label;
    }
}

// The expected positions are all worked out from the heading's recorded place, then compared with
// the lines and labels on the device and with what LayoutReportChart() gives for the same tones.
TEST(TestReport, TheChartIsDrawnInDeviceUnitsBelowTheLastTextLine) {
    RecordFile file({{1, {{"channelbits", test::ChannelBitsOf({"15", "0", "3"})}}}});
    CRecordingDevice device;
    const int records[] = {1};
    ASSERT_TRUE(PrintTestReport(device, file.path, records, EnglishReportLabels()));

    // The last text line is the second empty line below the heading.
    const RecordedText* heading = Find(device, 1, QStringLiteral("Test Record No.1"));
    ASSERT_NE(heading, nullptr);
    const QFontMetrics metrics(heading->font, &device);
    // Baseline less ascent is the top of the heading line. Each line below it is one font height
    // plus the spacing further down, and the second of them is the chart's anchor.
    const int lastTextY = heading->baseline.y() - metrics.ascent() + 2 * (kSpacing + metrics.height());
    const int x0 = 350;
    const int y0 = lastTextY + 4300;

    std::vector<QLine> red;
    for (const test::RecordedLine& line : device.Lines()) {
        if (line.pen.color() == kRed) {
            EXPECT_EQ(line.pen.width(), 10);
            EXPECT_EQ(line.pen.capStyle(), Qt::FlatCap);
            red.push_back(line.line);
        }
    }
    // Two bars (the tone of 0 bits has none), two axes, five ticks on the bit axis and sixteen on
    // the tone axis, in that order. It must be an ASSERT, as the checks below index up to red[24].
    ASSERT_EQ(red.size(), 2u + 2 + 5 + 16);
    // A 15-bit bar is as high as the bit axis; a tone of 0 bits draws nothing.
    EXPECT_EQ(red[0], QLine(x0, y0 - 1050, x0, y0));
    // A bit is 1050 / 15 = 70 units high and a tone 8 units wide, so 3 bits at tone 2 give a bar
    // 210 high at x0 + 16.
    EXPECT_EQ(red[1], QLine(x0 + 16, y0 - 210, x0 + 16, y0));
    // The tone axis spans 512 tones of 8 units, 4096 in all, however few tones the record has.
    EXPECT_EQ(red[2], QLine(x0, y0, x0 + 4096, y0));
    // The bit axis stands 5 units to the right of x0, half the pen's width, so its stroke covers
    // x0 to x0 + 10.
    EXPECT_EQ(red[3], QLine(x0 + 5, y0 - 1050, x0 + 5, y0));
    // Bit ticks come every 3 bits, or 210 units, from 3 to 15; there is none at 0.
    EXPECT_EQ(red[4], QLine(x0, y0 - 210, x0 + 10, y0 - 210));
    EXPECT_EQ(red[8], QLine(x0, y0 - 1050, x0 + 10, y0 - 1050));
    EXPECT_EQ(red[9], QLine(x0, y0 + 10, x0, y0));
    // Tone ticks come every 32 tones, or 256 units. The sixteenth is at tone 480, 15 * 256 = 3840,
    // and there is none at 512.
    EXPECT_EQ(red[24], QLine(x0 + 3840, y0 + 10, x0 + 3840, y0));
    const ReportChart chart = LayoutReportChart(QPoint(200, lastTextY), std::vector<uint16_t>{15, 0, 3});
    EXPECT_EQ(chart.origin, QPoint(x0, y0));
    // Compares the order as well as the lines, so the device must receive them just as the layout
    // lists them.
    EXPECT_EQ(chart.lines, red);

    // The labels in the body set as the tables left it, in the text colour, by their top-left corners.
    struct Label {
        const char* text;
        QPoint topLeft;
    };
    // Tone labels start 40 units left of their tone: 32 * 8 - 40 = 216 and 512 * 8 - 40 = 4056.
    // Labels for 3 to 12 bits start 10 units above their tick, the one for 15 bits 5 units below
    // it.
    const Label labels[] = {{"0 bit", {5, y0}},        {"3 bit", {5, y0 - 220}},    {"6 bit", {5, y0 - 430}},
                            {"9 bit", {5, y0 - 640}},  {"12 bit", {1, y0 - 850}},   {"15 bit", {1, y0 - 1045}},
                            {"0", {x0 - 40, y0 + 10}}, {"32", {x0 + 216, y0 + 10}}, {"512", {x0 + 4056, y0 + 10}}};
    for (const Label& label : labels) {
        // Find() goes by the text alone. The record has no table values, so "0", "32" and "512"
        // cannot be mistaken for one.
        const RecordedText* text = Find(device, 1, QString::fromLatin1(label.text));
        ASSERT_NE(text, nullptr) << label.text;
        EXPECT_EQ(text->baseline - QPoint(0, QFontMetrics(text->font, &device).ascent()), label.topLeft) << label.text;
        EXPECT_EQ(text->font.weight(), QFont::Bold);
        EXPECT_EQ(text->colour, QColor(Qt::black));
        EXPECT_FALSE(text->clipped);
    }
    // Bit labels run from 0 to 15 by 3 and tone labels from 0 to 512 by 32, so both ends are
    // labelled even where there is no tick.
    EXPECT_EQ(chart.labels.size(), 6u + 17);
}

// Covers a record without the key, an empty value, a value with no comma, one that begins and ends
// with a comma, and record 5, which the file lacks. Each still gets its page.
TEST(TestReport, ARecordWithoutTonesHasNoChart) {
    RecordFile file({{1, {{"status", "Idle"}}},
                     {2, {{"channelbits", ""}}},
                     {3, {{"channelbits", "7"}}},
                     {4, {{"channelbits", ",3,4,"}}}});
    CRecordingDevice device;
    const int records[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(PrintTestReport(device, file.path, records, EnglishReportLabels()));
    EXPECT_EQ(device.Pages(), 5);
    for (const test::RecordedLine& line : device.Lines()) {
        EXPECT_NE(line.pen.color(), kRed) << line.page;
    }
    EXPECT_EQ(Find(device, 1, QStringLiteral("15 bit")), nullptr);
}

// --- Whole jobs into PDF files, read back with poppler-utils.

// Prints `records` of `file` into `pdf` as the command-line tool does.
bool PrintPdf(const std::string& file, const std::vector<int>& records, const std::string& pdf) {
    // The device is built on the writer, so the writer is declared first and destroyed last. Both
    // are gone before the caller opens the PDF.
    QPdfWriter writer(QString::fromStdString(pdf));
    CPdfReportDevice device(writer);
    return PrintTestReport(device, file, records, EnglishReportLabels());
}

// Whether the picture holds the chart's red.
bool HasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb needs a picture with 32 bits a pixel.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The limits allow for some blending at the edges but want mostly red: an even mix of
            // red and white, about (255, 128, 128), does not count.
            if (qRed(row[x]) > 200 && qGreen(row[x]) < 80 && qBlue(row[x]) < 80) {
                return true;
            }
        }
    }
    return false;
}

std::map<int, test::RecordKeys> ThreeRecords() {
    std::map<int, test::RecordKeys> records;
    for (int n = 1; n <= 3; ++n) {
        // max_dn differs by record, 8001 to 8003, so a page's text shows whose values it has. With
        // 512 tones of 9 bits, bars 10 units wide stand 8 apart and merge into a solid block,
        // which still shows red at a low resolution.
        records[n] = {{"status", "Showtime"},
                      {"mode", "G.DMT"},
                      {"max_dn", std::to_string(8000 + n)},
                      {"power_up", "-2.5"},
                      {"power_dn", "19.5"},
                      {"channelbits", test::ChannelBitsOf(std::vector<std::string>(512, "9"))}};
    }
    return records;
}

TEST(TestReportPdf, AllRecordsOfAFileWithThreeGiveFiftyPagesTheLastWithoutValuesOrChart) {
    RecordFile file(ThreeRecords());
    const std::string pdf = file.folder.File("all.pdf");
    // The fifty records come from the choice, not from the file, so records 4 to 50 print although
    // the file lacks them.
    ASSERT_TRUE(PrintPdf(file.path, RecordsToPrint(PrintAllRecords, 1, 1, 1), pdf));
    EXPECT_EQ(test::PdfPages(pdf), 50);

    const std::string first = test::PdfPageText(pdf, 1);
    EXPECT_NE(first.find("ADSL Test Report"), std::string::npos) << first;
    EXPECT_NE(first.find("Test Record No.1"), std::string::npos);
    EXPECT_NE(first.find("8001"), std::string::npos);
    EXPECT_TRUE(HasRed(test::PdfPageImage(pdf, 3, 30)));
    // The first page without a record in the file, and the last page of the job.
    for (int page : {4, 50}) {
        SCOPED_TRACE(page);
        const std::string text = test::PdfPageText(pdf, page);
        EXPECT_NE(text.find("ADSL Test Report"), std::string::npos) << text;
        EXPECT_NE(text.find("Test Record No." + std::to_string(page)), std::string::npos);
        for (const char* label : {"State", "Standard", "Up", "Down", "InterRate", "Output", "DELAY"}) {
            EXPECT_NE(text.find(label), std::string::npos) << label;
        }
        // "bit" stands for the chart's scale labels, which must go along with its lines.
        for (const char* value : {"Showtime", "G.DMT", "19.5", "bit"}) {
            EXPECT_EQ(text.find(value), std::string::npos) << value;
        }
        EXPECT_FALSE(HasRed(test::PdfPageImage(pdf, page, 30)));
    }
}

TEST(TestReportPdf, ARangeOfOnePrintsOnePageWithTheOutputPowerUpThenDown) {
    auto records = ThreeRecords();
    // Record 4 stays absent, so the one page must come from record 5 itself and not from the
    // file's fourth entry.
    records[5] = records[1];
    RecordFile file(records);
    const std::string pdf = file.folder.File("five.pdf");
    ASSERT_TRUE(PrintPdf(file.path, RecordsToPrint(PrintRecordRange, 1, 5, 5), pdf));
    EXPECT_EQ(test::PdfPages(pdf), 1);
    const std::string text = test::PdfPageText(pdf, 1);
    EXPECT_NE(text.find("Test Record No.5"), std::string::npos) << text;
    const size_t output = text.find("Output");
    ASSERT_NE(output, std::string::npos);
    // The row runs to the end of its text line. If no line break follows, find() gives npos and
    // substr() takes the rest of the text.
    const std::string row = text.substr(output, text.find('\n', output) - output);
    const size_t up = row.find("-2.5");
    const size_t down = row.find("19.5");
    ASSERT_NE(up, std::string::npos) << row;
    ASSERT_NE(down, std::string::npos) << row;
    // The order within the text line stands for the order of the columns, up before down.
    EXPECT_LT(up, down) << row;
    // The scale labels of the chart.
    EXPECT_NE(text.find("15 bit"), std::string::npos);
}

// The horizontal rules of a picture: each row holding a dark run at least `minimum` pixels long,
// with the run's first and last pixel.
struct Rule {
    int y, left, right;
};
std::vector<Rule> Rules(const QImage& image, int minimum) {
    std::vector<Rule> rules;
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        // Goes one step past the last pixel, where `dark` is false without reading the picture, so
        // a run that reaches the right edge is closed as well.
        for (int x = 0; x <= image.width(); ++x) {
            const bool dark = x < image.width() && qGray(image.pixel(x, y)) < 160;
            if (dark && start < 0) {
                start = x;
            } else if (!dark && start >= 0) {
                if (x - start >= minimum) {
                    // Each pixel row adds its own entry, so a rule two pixels thick would count
                    // twice.
                    rules.push_back({y, start, x - 1});
                }
                start = -1;
            }
        }
    }
    return rules;
}

// Drives CReportPrinter directly, with a width and columns of its own, then checks the line break
// in the PDF's text and the table rules in its picture.
TEST(TestReportPdf, LongTextBreaksAfterItsLastBlankAndShortRowsHaveShorterRules) {
    test::CTempFolder folder;
    const std::string pdf = folder.File("layout.pdf");
    {
        // This block ends the life of the printer, device and writer before the file is read.
        QPdfWriter writer(QString::fromStdString(pdf));
        CPdfReportDevice device(writer);
        CReportPrinter printer(device);
        ASSERT_TRUE(printer.BeginDocument(QStringLiteral("layout")));
        const int body = printer.AddFont(QStringLiteral("Arial"), 11, 8, CReportPrinter::FontNormal);
        // A printable width of fifty x's.
        const int fifty = QFontMetrics(printer.Font(body, 0), &writer).horizontalAdvance(QString(50, 'x'));
        // The right margin takes whatever is left beside the left margin of 200 and the fifty x's,
        // so the width follows the font in use and not a fixed number.
        printer.SetMargins(40, 160, 200, printer.PageWidth() - 200 - fifty);
        printer.SetLineSpacing(5);
        printer.BeginPage();
        // 56 characters against a width of fifty x's: the z's do not fit, and the last blank
        // before them is the one after "yyyy", not the one after the x's.
        printer.PrintText(body, std::string(30, 'x') + " yyyy " + std::string(20, 'z'), CReportPrinter::AlignLeft, 0);
        printer.SkipLines(body, 2);
        const int widths[] = {800, 900, 900};
        printer.SetColumns(widths);
        printer.SetCellPadding(100);
        printer.SetRowRules(true);
        printer.PrintRow(body, std::vector<std::string>{"a", "b", "c"}, CReportPrinter::AlignCentre);
        // Two cells for three columns: the row ends after its second cell, and so must its bottom
        // rule.
        printer.PrintRow(body, std::vector<std::string>{"State", "Showtime"}, CReportPrinter::AlignCentre);
        ASSERT_TRUE(printer.FinishDocument());
    }
    const std::string text = test::PdfPageText(pdf, 1);
    EXPECT_NE(text.find(std::string(30, 'x') + " yyyy\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(20, 'z')), std::string::npos) << text;

    // 60 dots per inch: ten device units a pixel. Three rules: the full row's top, the one both
    // rows share, the short row's bottom one padding (ten pixels) shorter.
    const std::vector<Rule> rules = Rules(test::PdfPageImage(pdf, 1, 60), 200);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].left, rules[2].left);
    EXPECT_EQ(rules[0].right, rules[1].right);
    // One pixel of tolerance, since the ends of the rules are rounded to pixels.
    EXPECT_NEAR(rules[0].right - rules[2].right, 10, 1);
    EXPECT_NEAR(rules[0].right - rules[0].left, 287, 2);
}

}  // namespace
}  // namespace xdsl
