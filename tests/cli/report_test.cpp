// xdsltm-cli report against record files written by the record-file code: the pages of each
// choice read back with poppler-utils, the numbers the print range dialog refuses refused with its
// text before anything is written, and the failures that name the file and the reason.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "print/poppler.h"
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

// The text of one page's band from `top` down `height` points, laid out as it stands: the band
// above a report's verdict block and the band that holds it.
std::string BandText(const std::string& pdf, int page, int top, int height) {
    const std::string n = std::to_string(page);
    return test::RunProcess("/usr/bin/pdftotext",
                            {"-layout", "-f", n, "-l", n, "-x", "0", "-y", std::to_string(top), "-W", "1000", "-H",
                             std::to_string(height), pdf, "-"},
                            30)
        .out;
}

// The band's lines without their blanks around them, the empty ones left out.
std::string Trimmed(const std::string& text) {
    std::string lines;
    for (const std::string& line : test::Lines(text)) {
        const size_t start = line.find_first_not_of(" \f");
        if (start != std::string::npos) {
            lines += line.substr(start, line.find_last_not_of(' ') + 1 - start) + "\n";
        }
    }
    return lines;
}

test::ProcessResult Report(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"report"};
    all.insert(all.end(), args.begin(), args.end());
    // Without XDG_RUNTIME_DIR, as under su or in a container: Qt's warning about it stays away.
    return test::RunProcess(XDSLTM_CLI_PATH, all, 30, {"XDG_RUNTIME_DIR="});
}

class CliReport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_TRUE(test::WriteRecords(m_file, {{1, {{"status", "Showtime"}, {"channelbits", "15,3,"}}},
                                                {2, {{"status", "Idle"}}},
                                                {3, {{"power_up", "-2.5"}, {"power_dn", "19.5"}}}}));
    }

    test::CTempFolder m_folder;
    std::string m_file = m_folder.File("records.dsl");
    std::string m_pdf = m_folder.File("report.pdf");
};

TEST_F(CliReport, EachChoicePrintsItsPagesIntoThePdf) {
    struct Case {
        std::vector<std::string> choice;
        int pages;
        std::string firstHeading;
    };
    const Case cases[] = {
        {{"--all"}, 50, "Test Record No.1"},
        {{"--record", "3"}, 1, "Test Record No.3"},
        {{"--range", "5-5"}, 1, "Test Record No.5"},
        {{"--range", "2-4"}, 3, "Test Record No.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.front());
        std::vector<std::string> args = {m_file, "--pdf", m_pdf};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const test::ProcessResult result = Report(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(test::PdfPages(m_pdf), c.pages);
        const std::string text = test::PdfPageText(m_pdf, 1);
        EXPECT_NE(text.find(c.firstHeading), std::string::npos) << text;
    }
    const std::string third = test::PdfPageText(m_pdf, 2);
    EXPECT_NE(third.find("Test Record No.3"), std::string::npos);
    EXPECT_NE(third.find("19.5"), std::string::npos);
}

TEST_F(CliReport, AProfileAddsTheVerdictBlockBelowTheChartAndNothingElse) {
    const std::string profile = m_folder.File("p.json");
    test::CTempFolder::Write(profile, R"({"name": "Tiny", "checks": [{"key": "status", "equals": "Showtime"},
        {"key": "rate_dn", "min": 8000}, {"key": "hec_dn", "max": 10, "warn_above": 5}]})");
    ASSERT_TRUE(test::WriteRecords(
        m_file, {{1, {{"status", "Showtime"}, {"hec_dn", "7"}, {"channelbits", "15,3,"}}},
                 {2, {{"status", "Showtime"}, {"kuaisu_dn", "8000"}, {"hec_dn", "0"}, {"channelbits", "4,"}}}}));
    // A4 is 842 points high; the chart's labels end above 720 points, the block starts below.
    constexpr int kBlockTop = 720;
    ASSERT_EQ(Report({m_file, "--range", "1-2", "--pdf", m_pdf}).status, 0);
    const std::string plain[] = {BandText(m_pdf, 1, 0, kBlockTop), BandText(m_pdf, 2, 0, kBlockTop)};
    for (int page = 1; page <= 2; ++page) {
        EXPECT_EQ(Trimmed(BandText(m_pdf, page, kBlockTop, 200)), "");
    }
    const test::ProcessResult result = Report({m_file, "--range", "1-2", "--pdf", m_pdf, "--profile", profile});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(test::PdfPages(m_pdf), 2);
    struct Case {
        int page;
        std::string block;
    } cases[] = {
        {1, "Qualification: Tiny - FAIL\nrate_dn = -: FAIL (missing)\nhec_dn = 7: WARN (warn_above 5)\n"},
        {2, "Qualification: Tiny - PASS\n"},
    };
    for (const Case& c : cases) {
        // The page as without a profile, and the block below the chart.
        EXPECT_EQ(BandText(m_pdf, c.page, 0, kBlockTop), plain[c.page - 1]);
        EXPECT_EQ(Trimmed(BandText(m_pdf, c.page, kBlockTop, 200)), c.block);
    }
    // A block too long for the page goes on over the next one.
    std::string checks;
    for (int i = 0; i < 40; ++i) {
        checks += std::string(i == 0 ? "" : ",") + R"({"key": "hec_up", "min": )" + std::to_string(100 + i) + "}";
    }
    test::CTempFolder::Write(profile, R"({"name": "Long", "checks": [)" + checks + "]}");
    ASSERT_EQ(Report({m_file, "--record", "1", "--pdf", m_pdf, "--profile", profile}).status, 0);
    EXPECT_EQ(test::PdfPages(m_pdf), 2);
    EXPECT_NE(test::PdfPageText(m_pdf, 1).find("Qualification: Long - FAIL"), std::string::npos);
    EXPECT_EQ(test::PdfPageText(m_pdf, 2).find("Test Record"), std::string::npos);
    EXPECT_NE(test::PdfPageText(m_pdf, 2).find("hec_up = -: FAIL (missing)"), std::string::npos);
    // A refused profile is a usage error before anything is written.
    std::filesystem::remove(m_pdf);
    test::CTempFolder::Write(profile, R"({"name": "x"})");
    const test::ProcessResult refused = Report({m_file, "--record", "1", "--pdf", m_pdf, "--profile", profile});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "xdsltm-cli: refused profile " + profile + ": /checks: missing (the list of checks)\n");
    EXPECT_FALSE(std::filesystem::exists(m_pdf));
}

TEST_F(CliReport, NumbersTheDialogRefusesAreUsageErrorsWithItsText) {
    constexpr const char* kPrompt = "Please enter an integer between 1 and 50.";
    struct Case {
        std::vector<std::string> choice;
        const char* message;
    };
    const Case cases[] = {
        {{"--record", "0"}, kPrompt},
        {{"--record", "51"}, kPrompt},
        {{"--record", "-1"}, kPrompt},
        {{"--record", "x"}, kPrompt},
        {{"--range", "7-3"}, "Invalid print range"},
        {{"--range", "0-3"}, kPrompt},
        {{"--range", "3-51"}, kPrompt},
        {{"--range", "3-"}, kPrompt},
        {{"--range", "5"}, "FROM-TO"},
        // Exactly one choice, and a PDF to write, are part of the command line.
        {{}, "Exactly 1 option"},
        {{"--all", "--record", "2"}, "Exactly 1 option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.empty() ? "none" : c.choice.back());
        std::vector<std::string> args = {m_file, "--pdf", m_pdf};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const test::ProcessResult result = Report(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(m_pdf));
    }
    EXPECT_EQ(Report({m_file, "--all"}).status, 2);
}

TEST_F(CliReport, AFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
    // A PDF from an earlier run is kept whole when the new one fails.
    test::CTempFolder::Write(m_pdf, "earlier");
    const std::string huge = m_folder.File("huge.dsl");
    test::CTempFolder::Write(huge, "[Rec 1]\r\nstatus=x\r\n");
    ASSERT_EQ(truncate(huge.c_str(), (16 << 20) + 1), 0);
    struct Case {
        std::string file;
        std::string pdf;
        std::string named;
        const char* reason;
    };
    const Case cases[] = {
        {m_folder.File("missing.dsl"), m_pdf, m_folder.File("missing.dsl"), "No such file or directory"},
        {m_folder.Path(), m_pdf, m_folder.Path(), "Is a directory"},
        {huge, m_pdf, huge, " is too large for a record file"},
        {m_file, m_folder.File("no/such/folder.pdf"), m_folder.File("no/such/folder.pdf"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const test::ProcessResult result = Report({c.file, "--all", "--pdf", c.pdf});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(test::CTempFolder::Read(m_pdf), "earlier");
    }
}

}  // namespace
}  // namespace xdsl
