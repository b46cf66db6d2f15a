// The comparison of two records: differences with their decimals and never a signed zero, the
// better-or-worse rule per key, the tone counts on bit loadings as the record reading rules give
// them, and two records of a written file compared as the record pages read them.
#include "compare/record_comparison.h"

#include <gtest/gtest.h>

#include "records/record_reader.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

TEST(RecordComparison, DifferenceAndVerdictOfValuePairs) {
    struct Case {
        const char* key;
        const char* a;
        const char* b;
        std::optional<std::string> difference;
        Verdict verdict;
    };
    const Case cases[] = {
        {"max_dn", "8128", "8160", "32", Verdict::Better},
        {"max_up", "1024", "992", "-32", Verdict::Worse},
        {"zaosheng_dn", "9.8", "12.25", "2.45", Verdict::Better},  // the decimals of the more precise
        {"zaosheng_up", "12.50", "12.5", "0.00", Verdict::Unchanged},
        {"zaosheng_up", "6.1", "6.1", "0.0", Verdict::Unchanged},
        {"shuaijian_dn", "30.5", "28", "-2.5", Verdict::Better},  // attenuation down is better
        {"delay_dn", "4", "8", "4", Verdict::Worse},
        {"hec_dn", "0", "17", "17", Verdict::Worse},
        {"lcd_up", " 3 ", "+3", "0", Verdict::Unchanged},  // blanks and a sign are plain decimals
        {"ocd_dn", "-0", "0", "0", Verdict::Unchanged},    // never -0
        {"shuaijian_up", "0.04", "0.03", "-0.01", Verdict::Better},
        {"ocd_up", "0.0", "-0", "0.0", Verdict::Unchanged},
        {"power_dn", "-1.5", "19.8", "21.3", Verdict::None},  // power is not judged, negative or not
        {"inp_dn", "2", "1", "-1", Verdict::None},
        {"kuaisu_dn", "6400", "", std::nullopt, Verdict::None},  // a missing value
        {"jiaozhi_dn", " ", "4000", std::nullopt, Verdict::None},
        {"hec_up", "251(240)", "251", std::nullopt, Verdict::None},  // trailing text: not a number
        {"max_dn", "1e3", "1000", std::nullopt, Verdict::None},
        {"max_dn", "inf", "1000", std::nullopt, Verdict::None},
        {"status", "Connected", "Idle", std::nullopt, Verdict::None},
        {"mode", "-", "G.DMT", std::nullopt, Verdict::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.a + " -> " + c.b);
        EXPECT_EQ(DifferenceText(c.a, c.b), c.difference);
        EXPECT_EQ(JudgeDifference(c.key, c.a, c.b), c.verdict);
    }
}

TEST(RecordComparison, ToneCountsOnCraftedChannelBits) {
    struct Case {
        const char* a;
        const char* b;
        ToneCounts counts;
    };
    const Case cases[] = {
        {"", " ", {}},
        {"0,3,4,0,", "0,3,5,2,", {2, 3, 7, 10, 2, 0, 1}},
        // B's list stops short: its missing tones count as 0 bits, so A's lose them.
        {"2,2,2,2,", "2,", {4, 1, 8, 2, 3, 3, 0}},
        // Tokens as the reading rules take them: leading integer, trailing text ignored, an
        // incomplete last token left out.
        {"3x,  7 ,0,9", "3,7,abc,1,", {2, 3, 10, 11, 1, 0, 1}},
        {"15,15,", "", {2, 0, 30, 0, 2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const ToneCounts counts = CountTones(ChannelBitCounts(c.a), ChannelBitCounts(c.b));
        EXPECT_EQ(counts.tonesA, c.counts.tonesA);
        EXPECT_EQ(counts.tonesB, c.counts.tonesB);
        EXPECT_EQ(counts.bitsA, c.counts.bitsA);
        EXPECT_EQ(counts.bitsB, c.counts.bitsB);
        EXPECT_EQ(counts.changed, c.counts.changed);
        EXPECT_EQ(counts.lost, c.counts.lost);
        EXPECT_EQ(counts.gained, c.counts.gained);
    }
    EXPECT_EQ(CapacityKbps(2874), 11496u);
}

TEST(RecordComparison, ComparesTwoRecordsAsThePagesReadThem) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("r.dsl");
    ASSERT_TRUE(
        test::WriteRecords(path, {{1,
                                   {{"status", "Connected"},
                                    {"max_dn", "8128"},
                                    {"zaosheng_dn", "9.5"},
                                    {"mode", std::string(40, 'M')},
                                    {"channelbits", "0,4,4,"}}},
                                  {2, {{"max_dn", "8000"}, {"zaosheng_dn", "11.25"}, {"channelbits", "2,4,"}}}}));
    const RecordComparison comparison = CompareRecords(CRecordReader(path, 1), CRecordReader(path, 2));
    const auto& values = comparison.values;
    EXPECT_EQ(values[0].key, "status");
    EXPECT_EQ(values[0].a, "Connected");
    EXPECT_EQ(values[0].b, "-");                   // a missing status reads "-"
    EXPECT_EQ(values[1].a, std::string(29, 'M'));  // cut as the page cuts it
    EXPECT_EQ(values[7].key, "max_dn");
    EXPECT_EQ(values[7].difference, "-128");
    EXPECT_EQ(values[7].verdict, Verdict::Worse);
    EXPECT_EQ(values[11].key, "zaosheng_dn");
    EXPECT_EQ(values[11].difference, "1.75");
    EXPECT_EQ(values[11].verdict, Verdict::Better);
    EXPECT_EQ(values[16].difference, std::nullopt);  // both missing
    EXPECT_EQ(comparison.bitsA, (std::vector<uint16_t>{0, 4, 4}));
    EXPECT_EQ(comparison.bitsB, (std::vector<uint16_t>{2, 4}));
    EXPECT_EQ(comparison.tones.changed, 2);
    EXPECT_EQ(comparison.tones.lost, 1);
    EXPECT_EQ(comparison.tones.gained, 1);
}

}  // namespace
}  // namespace xdsl
