// xdsltm-cli compare against record files written by the record-file code: the whole output for
// two crafted records, a second file, the overlaid picture, and the failures and refusals that
// show has too.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef XDSLTM_COMPARE_PICTURES
#include <QGuiApplication>
#include <QImage>

#include "charts/bit_chart_painter.h"
#endif
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

// Puts the subcommand in front of the arguments and runs the tool. No simulated tester is
// involved, as compare works on record files alone.
test::ProcessResult Compare(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"compare"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProcess(XDSLTM_CLI_PATH, all, 10);
}

// Every test gets its own folder with two record files in it: the first holds records 3 and 4, the
// second holds record 1 only.
class CliCompare : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        // The values are chosen for their edge cases: numbers with unequal decimals, a negative
        // zero, a text where a number belongs, an escape character in the status, a bit count with
        // a letter after it, and tone lists of unequal length. A failed assertion in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(test::WriteRecords(m_before, {{3,
                                                   {{"status", "Connected"},
                                                    {"mode", "G.DMT"},
                                                    {"kuaisu_dn", "6400"},
                                                    {"max_dn", "8128"},
                                                    {"shuaijian_dn", "30.5"},
                                                    {"zaosheng_dn", "9.8"},
                                                    {"power_dn", "-1.5"},
                                                    {"inp_dn", "0.50"},
                                                    {"hec_dn", "17"},
                                                    {"delay_dn", "4"},
                                                    {"channelbits", test::ChannelBitsOf({"0", "3", "4x", "5", "2"})}}},
                                                  {4,
                                                   {{"status", "Conn\x1b[2Jected"},
                                                    {"mode", "G.DMT"},
                                                    {"kuaisu_dn", "7040"},
                                                    {"max_dn", "8128"},
                                                    {"shuaijian_dn", "28"},
                                                    {"zaosheng_dn", "12.25"},
                                                    {"power_dn", "-1.5"},
                                                    {"inp_dn", "0.5"},
                                                    {"hec_dn", "n/a"},
                                                    {"delay_dn", "-0"},
                                                    {"channelbits", test::ChannelBitsOf({"2", "3", "0", "6"})}}}}));
        // This record has no status and a tone list that ends in a comma, for the test that reads
        // a second file.
        ASSERT_TRUE(test::WriteRecords(m_after, {{1, {{"max_dn", "9000"}, {"channelbits", "1,1,"}}}}));
    }

    // Must stay the first member: the two paths below are built from it during construction, and
    // members are initialised in the order of declaration.
    test::CTempFolder m_folder;
    const std::string m_before = m_folder.File("before.dsl");
    const std::string m_after = m_folder.File("after.dsl");
};

TEST_F(CliCompare, PrintsTheValuesTheirDifferencesAndTheToneCounts) {
    const auto result = Compare({m_before, "--record", "3", "--to-record", "4"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The last column is second minus first, with the decimals of the more precise side: 12.25 -
    // 9.8 is 2.45, and 0.5 against 0.50 gives 0.00. It stays empty when a side is no number, as
    // with "n/a". The escape character comes out as "?". The tones are 0,3,4,5,2 against 2,3,0,6
    // with a missing fifth counted as 0: bits 14 and 11, times 4 for 56 and 44 kbps. Tones 1, 3, 4
    // and 5 changed; 3 and 5 were lost, 1 was gained.
    EXPECT_EQ(result.out,
              "status\tConnected\tConn?[2Jected\t\n"
              "mode\tG.DMT\tG.DMT\t\n"
              "jiaozhi_up\t\t\t\n"
              "jiaozhi_dn\t\t\t\n"
              "kuaisu_up\t\t\t\n"
              "kuaisu_dn\t6400\t7040\t640\n"
              "max_up\t\t\t\n"
              "max_dn\t8128\t8128\t0\n"
              "shuaijian_up\t\t\t\n"
              "shuaijian_dn\t30.5\t28\t-2.5\n"
              "zaosheng_up\t\t\t\n"
              "zaosheng_dn\t9.8\t12.25\t2.45\n"
              "power_up\t\t\t\n"
              "power_dn\t-1.5\t-1.5\t0.0\n"
              "inp_up\t\t\t\n"
              "inp_dn\t0.50\t0.5\t0.00\n"
              "hec_up\t\t\t\n"
              "hec_dn\t17\tn/a\t\n"
              "ocd_up\t\t\t\n"
              "ocd_dn\t\t\t\n"
              "lcd_up\t\t\t\n"
              "lcd_dn\t\t\t\n"
              "delay_up\t\t\t\n"
              "delay_dn\t4\t-0\t-4\n"
              "tones_a=4\n"
              "tones_b=3\n"
              "bits_a=14\n"
              "bits_b=11\n"
              "capacity_a_kbps=56\n"
              "capacity_b_kbps=44\n"
              "tones_changed=4\n"
              "tones_lost=2\n"
              "tones_gained=1\n");
}

TEST_F(CliCompare, ReadsTheSecondRecordFromAnotherFile) {
    const auto result = Compare({m_before, "--record", "3", "--to-file", m_after, "--to-record", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = test::Lines(result.out);
    // 24 value lines and nine count lines make 33. The counts start at index 24, which puts bits_b
    // at 27.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "status\tConnected\t-\t");  // a missing status reads "-"
    EXPECT_EQ(lines[7], "max_dn\t8128\t9000\t872");
    // The list "1,1," counts as two tones of one bit; the comma at its end adds nothing to the
    // sum.
    EXPECT_EQ(lines[27], "bits_b=2");
}

TEST_F(CliCompare, FailuresAndRefusalsAsShowHasThem) {
    const std::string missing = m_folder.File("gone.dsl");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 1 means that the command line was fine but a file could not be read or written;
    // status 2 means that an option was refused. The message must name the missing file, since
    // either of the two may be the one. Records 0 and 51 lie just outside the range of 1 to 50. A
    // folder given as the picture's path cannot be written as a file.
    const Case cases[] = {
        {{missing, "--record", "1", "--to-record", "2"}, 1, missing + ": No such file or directory"},
        {{m_before, "--record", "3", "--to-file", missing, "--to-record", "2"}, 1, missing + ": No such file"},
        {{m_before, "--record", "3", "--to-record", "51"}, 2, "--to-record"},
        {{m_before, "--record", "0", "--to-record", "4"}, 2, "--record"},
        {{m_before, "--record", "3"}, 2, "--to-record"},
#ifdef XDSLTM_COMPARE_PICTURES
        {{m_before, "--record", "3", "--to-record", "4", "--size", "10x10"}, 2, "--png"},
        {{m_before, "--record", "3", "--to-record", "4", "--png", m_folder.Path()}, 1, m_folder.Path()},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto result = Compare(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Nothing may be printed on failure, not even when both records were read and only the
        // picture could not be written.
        EXPECT_EQ(result.out, "");
    }
}

#ifdef XDSLTM_COMPARE_PICTURES
TEST_F(CliCompare, PictureIsTheOverlaidChart) {
    const std::string png = m_folder.File("chart.png");
    const auto result = Compare({m_before, "--record", "3", "--to-record", "4", "--png", png, "--size", "700x400"});
    ASSERT_EQ(result.status, 0) << result.err;
    // QGuiApplication keeps references to these, so they must outlive it; static storage sees to
    // that.
    static int argc = 1;
    static char name[] = "compare_test";
    static char* argv[] = {name, nullptr};
    // Has to be set before the application object is created, as the platform is chosen at that
    // moment. The object itself is needed because the chart painted below for comparison uses
    // fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication gui(argc, argv);
    const QImage picture(QString::fromStdString(png));
    // The same tones as in records 3 and 4, with "4x" read as 4. The second list stays one tone
    // shorter, as it is in the file.
    const std::vector<uint16_t> a = {0, 3, 4, 5, 2};
    const std::vector<uint16_t> b = {2, 3, 0, 6};
    // The labels are part of the picture: the file's name without its folder, a middle dot and the
    // record number. A change to either text changes the pixels.
    const ChartOverlay overlay{b, QStringLiteral("before.dsl \u00b7 No.3"), QStringLiteral("before.dsl \u00b7 No.4")};
    // QImage equality also compares the pixel format, and a loaded PNG may have another one, so
    // the picture is converted before the comparison.
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
              RenderBitChart(700, 400, a, ChartScale::OnePixelPerTone, overlay));
}
#endif

}  // namespace
}  // namespace xdsl
