// The report printer on a recording device: where lines and rows land (top-left corners made
// baselines by the ascent), how long text breaks, alignment, page breaks, the row rules and cell
// clipping, the font sets, and the bad indices that are ignored.
#include "print/report_printer.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "print/recording_device.h"

namespace xdsl {
namespace {

using test::CRecordingDevice;

// The top margin and line spacing are given to the printer in points, whereas the other three
// margins are already device units. A point is 600 / 72 units, so 40 points make 333.33, rounded
// to 333.
constexpr int kTop = 40;  // points: 333 units at 600 dots per inch
constexpr int kTopUnits = 333;
constexpr int kBottom = 160;
constexpr int kLeft = 200;
constexpr int kRight = 200;
constexpr int kSpacing = 42;  // 5 points

// A job begun on a recording device with the report's body font and margins.
struct Job {
    // The device is declared before the printer, which is constructed from it, and so also
    // outlives it on destruction.
    CRecordingDevice device;
    CReportPrinter printer{device};
    int body = -1;
    int rightMargin = kRight;

    explicit Job(int right = kRight) : rightMargin(right) {
        // EXPECT is used because a constructor cannot contain the ASSERT macros, which return from
        // the function. The first BeginPage stays on the device's opening page, so text drawn next
        // is recorded on page 1.
        EXPECT_TRUE(printer.BeginDocument(QStringLiteral("job")));
        body = printer.AddFont(QStringLiteral("Arial"), 11, 8, CReportPrinter::FontNormal);
        printer.SetMargins(kTop, kBottom, kLeft, right);
        printer.SetLineSpacing(5);
        EXPECT_EQ(printer.BeginPage(), 0);
    }
    QFontMetrics Metrics(int variant = CReportPrinter::FontNormal) const {
        // QFontMetrics wants a non-const device, although measuring does not change the recording.
        // Measuring on the same device gives the expected positions the resolution used for
        // drawing.
        return QFontMetrics(printer.Font(body, variant), &const_cast<CRecordingDevice&>(device));
    }
    int Width(const std::string& text) const { return Metrics().horizontalAdvance(QString::fromLatin1(text)); }
    int Height() const { return Metrics().height(); }
    int Ascent() const { return Metrics().ascent(); }
    // With the default margins this is 4960 - 200 - 200 = 4560 units.
    int Printable() const { return printer.PageWidth() - kLeft - rightMargin; }
    // The recorded texts as their top-left corners.
    std::vector<std::pair<QPoint, QString>> Lines() const {
        std::vector<std::pair<QPoint, QString>> lines;
        for (const test::RecordedText& text : device.Texts()) {
            // Subtracts the ascent of the body set's normal variant, so the corners are right only
            // for texts printed in that font.
            lines.emplace_back(text.baseline - QPoint(0, Ascent()), text.text);
        }
        return lines;
    }
};

TEST(ReportPrinter, PointsBecomeDeviceUnitsRoundedToNearest) {
    CRecordingDevice device;
    CReportPrinter printer(device);
    // Rounding is to the nearest unit on both sides of zero: 5 points are 41.67 units and give 42,
    // -5 give -42, while 10 points are 83.33 and give 83.
    for (auto [points, units] : {std::pair{5, 42}, std::pair{40, 333}, std::pair{11, 92}, std::pair{8, 67},
                                 std::pair{18, 150}, std::pair{10, 83}, std::pair{0, 0}, std::pair{-5, -42}}) {
        EXPECT_EQ(printer.PointsToUnits(points), units) << points;
    }
}

TEST(ReportPrinter, FontSetsHaveFourVariantsOfAProportionalFaceAndStopAtTen) {
    Job job;
    // The family is looked up rather than written out, because the installed fonts decide what
    // "Arial" resolves to.
    const QString arial = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    const int greek = job.printer.AddFont(QStringLiteral("Arial Greek"), 18, 10, CReportPrinter::FontBold);
    EXPECT_EQ(job.body, 0);
    EXPECT_EQ(greek, 1);
    struct Expected {
        int variant;
        int pixels;
        QFont::Weight weight;
    };
    // The set was added with sizes 18 and 10 points, which are 150 and 83 pixels. The bold flag
    // given to AddFont picks the starting variant only; all four variants exist.
    for (const Expected& e :
         {Expected{CReportPrinter::FontNormal, 150, QFont::Normal},
          Expected{CReportPrinter::FontBold, 150, QFont::Bold}, Expected{CReportPrinter::FontSmall, 83, QFont::Normal},
          Expected{CReportPrinter::FontSmallBold, 83, QFont::Bold}}) {
        const QFont font = job.printer.Font(greek, e.variant);
        EXPECT_EQ(font.pixelSize(), e.pixels) << e.variant;
        EXPECT_EQ(font.weight(), e.weight) << e.variant;
        EXPECT_FALSE(font.italic());
        // A face that is not installed is made in the face "Arial" resolves to, never a monospace one.
        EXPECT_EQ(QFontInfo(font).family(), arial);
        EXPECT_FALSE(QFontInfo(font).fixedPitch());
    }
    // Indices 0 and 1 are taken by the body and Greek sets, so the loop fills the table and the
    // next AddFont has to return -1.
    for (int i = 2; i < CReportPrinter::kMaxFontSets; ++i) {
        EXPECT_EQ(job.printer.AddFont(QStringLiteral("Arial"), 11, 8, CReportPrinter::FontNormal), i);
    }
    EXPECT_EQ(job.printer.AddFont(QStringLiteral("Arial"), 11, 8, CReportPrinter::FontNormal), -1);
    // The new set's chosen variant is selected at once.
    job.printer.PrintText(greek, "x", CReportPrinter::AlignLeft, 0);
    // Sets with the normal variant were added in between, so bold here shows that the choice stays
    // with its own set.
    EXPECT_EQ(job.device.Texts().back().font.weight(), QFont::Bold);
}

TEST(ReportPrinter, UnknownSetsAndVariantsSelectNothing) {
    Job job;
    // Bold is chosen first so that a wrongly accepted index would show as a change of weight. Only
    // set 0 exists: variants 4 and -1 and sets 7, -1 and 3 are all out of range.
    job.printer.SetFontVariant(job.body, CReportPrinter::FontBold);
    job.printer.SetFontVariant(job.body, 4);
    job.printer.SetFontVariant(job.body, -1);
    job.printer.SetFontVariant(7, CReportPrinter::FontNormal);
    job.printer.SelectFont(-1);
    // The unknown set does not suppress the text; it is drawn in the font that was already
    // selected.
    job.printer.PrintText(3, "still bold", CReportPrinter::AlignLeft, 0);
    ASSERT_EQ(job.device.Texts().size(), 1u);
    EXPECT_EQ(job.device.Texts()[0].font.weight(), QFont::Bold);
}

TEST(ReportPrinter, LinesGoDownBySpacingAndHeightFromTheTopMargin) {
    Job job;
    // Every printed line moves the position down by the line spacing plus the font height.
    const int step = kSpacing + job.Height();
    job.printer.SkipLines(job.body, 2);
    // An empty line draws nothing but is one "A" high.
    EXPECT_TRUE(job.device.Texts().empty());
    EXPECT_EQ(job.printer.CurrentY(), kTopUnits + 2 * step);
    // The last text position is the top of the second blank line, one step below the margin, while
    // CurrentY is already past it.
    EXPECT_EQ(job.printer.GetLastTextPosition(), QPoint(kLeft, kTopUnits + step));

    job.printer.PrintText(job.body, "first", CReportPrinter::AlignLeft, 0);
    // KeepLine prints without moving down, so the next text shares its line. The offset of 30
    // shifts this text alone.
    job.printer.PrintText(job.body, "kept", CReportPrinter::AlignLeft | CReportPrinter::KeepLine, 30);
    job.printer.PrintText(job.body, "over it", CReportPrinter::AlignLeft, 0);
    const auto lines = job.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::pair(QPoint(kLeft, kTopUnits + 2 * step), QStringLiteral("first")));
    EXPECT_EQ(lines[1], std::pair(QPoint(kLeft + 30, kTopUnits + 3 * step), QStringLiteral("kept")));
    EXPECT_EQ(lines[2], std::pair(QPoint(kLeft, kTopUnits + 3 * step), QStringLiteral("over it")));
    EXPECT_EQ(job.device.Texts()[0].colour, QColor(Qt::black));
    EXPECT_FALSE(job.device.Texts()[0].clipped);
}

TEST(ReportPrinter, AlignmentUsesThePrintableWidthAndTheOffset) {
    Job job;
    const int width = job.Width("Middle");
    const int printable = job.Printable();
    ASSERT_EQ(printable, CRecordingDevice::kWidth - kLeft - kRight);
    struct Case {
        int flags;
        int offset;
        int x;
    };
    // Centring halves the printable width and the text width separately. With 4560 and a text 101
    // wide that gives 2280 - 50 = 2230, where halving the difference would give 2229, so the
    // expectations keep the two divisions.
    const Case cases[] = {
        {CReportPrinter::AlignLeft, 0, kLeft},
        {CReportPrinter::AlignLeft, 25, kLeft + 25},
        {CReportPrinter::AlignCentre, 0, kLeft + printable / 2 - width / 2},
        {CReportPrinter::AlignCentre, -10, kLeft + printable / 2 - width / 2 - 10},
        {CReportPrinter::AlignRight, 0, kLeft + printable - width},
    };
    // Each print moves down a line, which does not matter here since only x is compared.
    for (const Case& c : cases) {
        job.printer.PrintText(job.body, "Middle", c.flags, c.offset);
        EXPECT_EQ(job.printer.GetLastTextPosition().x(), c.x) << c.flags << " " << c.offset;
    }
}

TEST(ReportPrinter, LongTextBreaksAfterTheLastBlankAmongTheLastTwentyCharacters) {
    // The printable width is exactly fifty x's wide.
    const std::string fifty(50, 'x');
    Job probe;
    // The right margin takes up whatever is left over, so the printable width equals the measured
    // width of fifty x's in whichever font is installed.
    const int right = CRecordingDevice::kWidth - kLeft - probe.Width(fifty);
    const std::string x20(20, 'x');
    const std::string x24(24, 'x');
    const std::string x25(25, 'x');
    const std::string x30(30, 'x');
    const std::string x36(36, 'x');
    const std::string x40(40, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // About fifty characters fit, so the window covers indices 30 to 49. A blank at index 30
    // breaks there and stays at the end of its line. One at index 25 is too early, so the text is
    // cut after 50 characters: 25 + 1 + 24, leaving 36. With blanks at 30 and 35 the later one
    // wins.
    const Case cases[] = {
        {"exactly the width", fifty, {fifty}},
        {"blank inside the window", x30 + " " + x40, {x30 + " ", x40}},
        {"blank before the window", x25 + " " + std::string(60, 'x'), {x25 + " " + x24, x36}},
        {"no blank", std::string(120, 'x'), {fifty, fifty, x20}},
        {"last of two blanks in the window", x30 + " xxxx " + x20, {x30 + " xxxx ", x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh job for each case makes the recorded lines start again at the top margin.
        Job job(right);
        ASSERT_EQ(job.Printable(), job.Width(fifty));
        job.printer.PrintText(job.body, c.text, CReportPrinter::AlignRight, 0);
        const auto lines = job.Lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].second.toStdString(), c.lines[i]) << i;
            // Each line is aligned by its own width and lies one below the other.
            EXPECT_EQ(lines[i].first, QPoint(kLeft + job.Printable() - job.Width(c.lines[i]),
                                             kTopUnits + static_cast<int>(i) * (kSpacing + job.Height())));
        }
    }
}

TEST(ReportPrinter, ALineThatWouldPassTheBottomMarginStartsANewPage) {
    Job job;
    const int step = kSpacing + job.Height();
    const int bottom = CRecordingDevice::kHeight - kBottom;
    int fitting = 0;
    // A line fits if its whole step, spacing included, ends at or above the bottom margin at 7016
    // - 160 = 6856. If a step were 150 units, 43 lines would fit, as (6856 - 333) / 150 is 43.5.
    for (int y = kTopUnits; y + step <= bottom; y += step) {
        ++fitting;
    }
    // Prints one line more than fits: index fitting - 1 is the last on page 1, and index fitting
    // opens page 2 at the top margin.
    for (int i = 0; i <= fitting; ++i) {
        job.printer.PrintText(job.body, "line " + std::to_string(i), CReportPrinter::AlignLeft, 0);
    }
    const auto& texts = job.device.Texts();
    ASSERT_EQ(texts.size(), static_cast<size_t>(fitting + 1));
    EXPECT_EQ(texts[fitting - 1].page, 1);
    EXPECT_EQ(texts[fitting].page, 2);
    EXPECT_EQ(job.Lines()[fitting].first, QPoint(kLeft, kTopUnits));
    EXPECT_EQ(job.printer.CurrentY(), kTopUnits + step);

    // A page the device refuses: -1, and the line position stays.
    job.device.refuseNewPage = true;
    EXPECT_EQ(job.printer.BeginPage(), -1);
    EXPECT_EQ(job.printer.CurrentY(), kTopUnits + step);
}

// Three columns of 800, 900 and 900 units with a padding of 100 and rules on, as the report has.
struct TableJob : Job {
    // Runs after the Job constructor, so the page is already open when the table is set up. The
    // width array is local and gone once the constructor ends.
    TableJob() {
        const int widths[] = {800, 900, 900};
        printer.SetColumns(widths);
        printer.SetCellPadding(100);
        printer.SetRowRules(true);
    }
    void Row(std::vector<std::string> cells, int flags = CReportPrinter::AlignCentre) {
        printer.PrintRow(body, cells, flags);
    }
};

TEST(ReportPrinter, RowCellsAreCentredAndClippedToTheirColumns) {
    TableJob job;
    const std::string wide(60, 'W');
    job.Row({"INP", "a|b", wide});
    const auto& texts = job.device.Texts();
    ASSERT_EQ(texts.size(), 3u);
    const int y = kTopUnits;
    const int clipHeight = kSpacing + job.Height();
    // Each column starts after the widths and paddings of those before it: 200, 200 + 800 + 100 =
    // 1100 and 200 + 1700 + 200 = 2100. Padding lies between columns and does not narrow the
    // cells.
    const int lefts[] = {kLeft, kLeft + 800 + 100, kLeft + 1700 + 200};
    const int widths[] = {800, 900, 900};
    // Centred within its own column: 400 is half of 800, and half the text width is taken off.
    EXPECT_EQ(texts[0].baseline, QPoint(lefts[0] + 400 - job.Width("INP") / 2, y + job.Ascent()));
    // A "|" inside a value is part of one cell.
    EXPECT_EQ(texts[1].text, QStringLiteral("a|b"));
    EXPECT_EQ(texts[1].baseline.x(), lefts[1] + 450 - job.Width("a|b") / 2);
    // Wider than its column: drawn from the cell's left edge, cut at its right edge.
    ASSERT_GT(job.Width(wide), 900);
    EXPECT_EQ(texts[2].baseline.x(), lefts[2]);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(texts[i].clipped);
        // The clip is as wide as the column and one line step high, starting at the row's top, so
        // an overlong value cannot run into the next column.
        EXPECT_EQ(texts[i].clip, QRect(lefts[i], y, widths[i], clipHeight)) << i;
    }

    job.Row({"r"}, CReportPrinter::AlignRight);
    // The reference follows the device's list, so back() is the cell just printed. Right alignment
    // ends it at 200 + 800 = 1000, the column's edge rather than the page margin.
    EXPECT_EQ(texts.back().baseline.x(), kLeft + 800 - job.Width("r"));
    job.Row({"l"}, CReportPrinter::AlignLeft);
    EXPECT_EQ(texts.back().baseline.x(), kLeft);
}

TEST(ReportPrinter, RowRulesAreSharedByNeighboursAndShorterForFewerCells) {
    TableJob job;
    const int height = job.Height();
    // The empty first cell still counts, so this row has three cells and rules of full length.
    job.Row({"", "Up", "Down"});
    job.Row({"State", "Connected"});
    const auto& lines = job.device.Lines();
    ASSERT_EQ(lines.size(), 4u);
    // The rule's end adds one padding per cell, less 25 units, to the total column width: 200 +
    // 2600 + 300 - 25 = 3075. Two cells give 2975, because the full 2600 is used even for a short
    // row.
    const int full = kLeft + 2600 + 3 * 100 - 25;
    const int y0 = kTopUnits;
    // A ruled row advances by two spacings and one height. With the top at 333 and a spacing of
    // 42, the first row's rules lie at 291 and 375 + height; the second row starts at 417 +
    // height, which puts its upper rule at 375 + height again.
    const int y1 = y0 + 2 * kSpacing + height;
    EXPECT_EQ(lines[0].line, QLine(kLeft, y0 - kSpacing, full, y0 - kSpacing));
    EXPECT_EQ(lines[1].line, QLine(kLeft, y0 + kSpacing + height, full, y0 + kSpacing + height));
    // The second row's upper rule lies on the first row's lower rule; two cells: one padding shorter.
    EXPECT_EQ(lines[2].line, QLine(kLeft, y1 - kSpacing, full - 100, y1 - kSpacing));
    EXPECT_EQ(lines[2].line.y1(), lines[1].line.y1());
    EXPECT_EQ(lines[3].line, QLine(kLeft, y1 + kSpacing + height, full - 100, y1 + kSpacing + height));
    for (const test::RecordedLine& line : lines) {
        EXPECT_EQ(line.pen.color(), QColor(Qt::black));
        EXPECT_TRUE(line.pen.isCosmetic());
        // Width 0 is Qt's cosmetic hairline, one device pixel wide under any scaling.
        EXPECT_EQ(line.pen.widthF(), 0.0);
    }
    EXPECT_EQ(job.printer.CurrentY(), y1 + 2 * kSpacing + height);

    // Without rules a row moves down as a line does, and KeepLine keeps it.
    job.printer.ResetTable();
    job.Row({"a"});
    // The unruled row adds one spacing and one height to the previous position; the KeepLine row
    // after it adds nothing.
    EXPECT_EQ(job.printer.CurrentY(), y1 + 3 * kSpacing + 2 * height);
    job.Row({"b"}, CReportPrinter::KeepLine);
    EXPECT_EQ(job.printer.CurrentY(), y1 + 3 * kSpacing + 2 * height);
    // Still the four rules of the first two rows, so neither row after the reset drew one.
    EXPECT_EQ(lines.size(), 4u);
    // PrintRow leaves the last text position to PrintText.
    EXPECT_EQ(job.printer.GetLastTextPosition(), QPoint(0, 0));
}

TEST(ReportPrinter, ColumnsStopAtTwentyAndCellsBeyondTheColumnsAreDropped) {
    Job job;
    const std::vector<int> widths(25, 100);
    job.printer.SetColumns(widths);
    // Of the 25 widths only 20 are kept, and the cells past them have no column to go to, so 20
    // texts are recorded.
    job.printer.PrintRow(job.body, std::vector<std::string>(25, "c"), CReportPrinter::AlignLeft);
    EXPECT_EQ(job.device.Texts().size(), 20u);
    const int three[] = {100, 100, 100};
    // New columns replace the old ones instead of adding to them: five cells now give three texts,
    // 20 + 3 = 23.
    job.printer.SetColumns(three);
    job.printer.PrintRow(job.body, std::vector<std::string>(5, "d"), CReportPrinter::AlignLeft);
    EXPECT_EQ(job.device.Texts().size(), 23u);
}

TEST(ReportPrinter, OrientationAndDocumentNameReachTheDevice) {
    CRecordingDevice device;
    CReportPrinter printer(device);
    // The device starts out in landscape, so portrait goes first to make the change visible.
    printer.SetOrientation(CReportPrinter::Portrait);
    EXPECT_EQ(device.orientation, QPageLayout::Portrait);
    // Neither 3 nor 0 is an orientation, so both leave portrait in force.
    printer.SetOrientation(3);
    printer.SetOrientation(0);
    EXPECT_EQ(device.orientation, QPageLayout::Portrait);
    printer.SetOrientation(CReportPrinter::Landscape);
    EXPECT_EQ(device.orientation, QPageLayout::Landscape);
    ASSERT_TRUE(printer.BeginDocument(QStringLiteral("Name ")));
    // The trailing blank must survive: the name reaches the device untrimmed.
    EXPECT_EQ(device.documentName, QStringLiteral("Name "));
    // The page size is read from the device, whose metrics here are constants, so the earlier
    // orientation changes do not swap width and height.
    EXPECT_EQ(printer.PageWidth(), CRecordingDevice::kWidth);
    EXPECT_EQ(printer.PageHeight(), CRecordingDevice::kHeight);
    EXPECT_TRUE(printer.FinishDocument());
}

}  // namespace
}  // namespace xdsl
