// xdsltm-cli show against record files written by the record-file code: the values as the
// physical-info page reads them, the tones, and the failures that name the file and the reason.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "records/record_format.h"
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::Lines;

test::ProcessResult Show(const std::string& file, const std::string& record) {
    return test::RunProcess(XDSLTM_CLI_PATH, {"show", file, "--record", record}, 10);
}

TEST(CliShow, PrintsTheTwentyFourValuesInTableOrderThenTheTones) {
    auto result = Show(test::UploadedRecordFile(), "1");
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 25u) << result.out;
    for (size_t i = 0; i < kRecordTextKeyCount; ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), kRecordKeys[i]);
    }
    EXPECT_EQ(lines[0], "status=Connected");
    EXPECT_EQ(lines[1], "mode=G.DMT");
    EXPECT_EQ(lines[2], "jiaozhi_up=0");  // a fast-path record, in table order all the same
    EXPECT_EQ(lines[5], "kuaisu_dn=6400");
    EXPECT_EQ(lines[12], "power_up=12.3");  // not reversed: that is the page's display only
    EXPECT_EQ(lines[13], "power_dn=19.8");
    ASSERT_TRUE(lines[24].starts_with("tones=0,0,")) << lines[24];
    const std::string tones = lines[24].substr(6);
    EXPECT_EQ(std::count(tones.begin(), tones.end(), ','), 511);
}

TEST(CliShow, ValuesAreCutAndDefaultedAsThePageReadsThem) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("r.dsl");
    const std::string longMode(40, 'M');
    ASSERT_TRUE(test::WriteRecords(
        path, {{4, {{"mode", longMode}, {"max_dn", " 8128 "}, {"hec_up", "\xb5"}, {"channelbits", "3,x, 7,65540,12"}}},
               {5, {{"status", "idle"}, {"channelbits", " "}}}}));
    struct Case {
        const char* record;
        std::vector<std::pair<size_t, std::string>> lines;  // line index and its text
    };
    const Case cases[] = {
        {"4",
         {{0, "status=-"},
          {1, "mode=" + longMode.substr(0, 29)},
          {2, "jiaozhi_up="},
          {7, "max_dn=8128"},
          {16, "hec_up=\xc2\xb5"},  // the file's Latin-1 byte in UTF-8
          {24, "tones=3,0,7,4"}}},
        {"5", {{0, "status=idle"}, {1, "mode=-"}, {24, "tones="}}},
        // A record the file lacks: the readers' defaults, and a success.
        {"50", {{0, "status=-"}, {1, "mode=-"}, {23, "delay_dn="}, {24, "tones="}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        auto result = Show(path, c.record);
        ASSERT_EQ(result.status, 0) << result.err;
        auto lines = Lines(result.out);
        ASSERT_EQ(lines.size(), 25u);
        for (const auto& [index, text] : c.lines) {
            EXPECT_EQ(lines[index], text);
        }
    }
}

TEST(CliShow, FileThatCannotBeReadFailsNamingItAndARecordOutOfRangeIsAUsageError) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string missing = folder.File("gone.dsl");
    // Larger than the writer ever makes one (a sparse file): refused without being read.
    const std::string huge = folder.File("huge.dsl");
    test::CTempFolder::Write(huge, "[Rec 1]\r\nstatus=x\r\n");
    ASSERT_EQ(truncate(huge.c_str(), (16 << 20) + 1), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"show", missing, "--record", "1"}, 1, missing + ": No such file or directory"},
        {{"show", folder.Path(), "--record", "1"}, 1, folder.Path() + ": Is a directory"},
        {{"show", huge, "--record", "1"}, 1, "xdsltm-cli: " + huge + " is too large for a record file\n"},
        {{"show", missing, "--record", "0"}, 2, "--record"},
        {{"show", missing, "--record", "51"}, 2, "--record"},
        {{"show", missing, "--record", "-1"}, 2, "--record"},
        {{"show", missing, "--record", "one"}, 2, "--record"},
        {{"show", missing}, 2, "--record"},
        {{"show", "--record", "1"}, 2, "FILE"},
        {{"show", "--help"}, 0, "cut to 29 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto result = test::RunProcess(XDSLTM_CLI_PATH, c.args, 10);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.says), std::string::npos) << result.err;
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        }
    }
}

}  // namespace
}  // namespace xdsl
