/*
 * Pins how a statistics reply becomes a set of named values, from single cuts up to the notified
 * window. TextBetween cuts the text between two labels, TakeColumn picks the first or last column
 * of a value, and ParseStatsText turns a whole reply into an outcome and a map. ParseStatsReply
 * applies that result to the shared link manager and posts a notification. Many cases are edits of
 * one sample reply, so kShowtimeValues has to stay in step with that sample.
 */
#include "link/stats_parser.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/stats_keys.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/sample_replies.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using ValueMap = std::map<std::string, std::string>;

using test::ShowtimeReply;

// The sample's channel is Fast, so its rates 8000 and 800 are held under the kuaisu keys and the
// jiaozhi keys get "0". Values stay text as printed, so "18.0" would not equal "18".
const ValueMap kShowtimeValues = {
    {"status", "Connected"},  {"mode", "G.992.5 Annex A"},
    {"kuaisu_dn", "8000"},    {"kuaisu_up", "800"},
    {"jiaozhi_dn", "0"},      {"jiaozhi_up", "0"},
    {"max_dn", "8640"},       {"max_up", "1024"},
    {"shuaijian_dn", "32.5"}, {"shuaijian_up", "18.0"},
    {"zaosheng_dn", "9.8"},   {"zaosheng_up", "10.1"},
    {"power_dn", "12.1"},     {"power_up", "19.8"},
    {"inp_dn", "0.50"},       {"inp_up", "1.00"},
    {"hec_dn", "12"},         {"hec_up", "3"},
    {"ocd_dn", "1"},          {"ocd_up", "0"},
    {"lcd_dn", "0"},          {"lcd_up", "2"},
    {"delay_dn", "4"},        {"delay_up", "8"},
};

// For an idle line the fields of the reply do not count: status and mode get fixed texts and each
// key in kNumericKeys gets "0", so a key added to that list is expected here too.
ValueMap IdleValues() {
    ValueMap values = {{"status", "linking"}, {"mode", "-"}};
    for (std::string_view key : kNumericKeys) {
        values[std::string(key)] = "0";
    }
    return values;
}

// Changes the first occurrence only. A piece that is not found is reported and the text returned
// as it was, since std::string::replace at npos would throw.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ParseStatsTextTest, FullShowtimeReply_SetsAll24Keys) {
    StatsParseResult result = ParseStatsText(ShowtimeReply());
    EXPECT_EQ(result.outcome, StatsParseResult::Replaced);
    EXPECT_EQ(result.values, kShowtimeValues);
    // The comparison above rests on a literal map; this loop ties it to kStatsKeys, so a key added
    // to that list fails here until a full reply sets it.
    for (std::string_view key : kStatsKeys) {
        EXPECT_EQ(result.values.count(std::string(key)), 1u) << key;
    }
}

struct OutcomeCase {
    const char* name;
    std::string reply;
    StatsParseResult::Outcome outcome;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class StatsOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(StatsOutcomeTest, OnlyIdleAndShowtimeReplaceTheMap) {
    StatsParseResult result = ParseStatsText(GetParam().reply);
    EXPECT_EQ(result.outcome, GetParam().outcome);
    // The Replaced cases in this table are all idle ones, so the fixed idle values are expected
    // even where the reply holds full showtime fields. With the other outcomes no values may come
    // back.
    if (result.outcome == StatsParseResult::Replaced) {
        EXPECT_EQ(result.values, IdleValues());
    } else {
        EXPECT_TRUE(result.values.empty());
    }
}

// Both labels must be there, "Status:" before "Retrain Reason:", or the reply is Ignored. The
// state is then looked for between them, with case. A section with neither Idle nor Showtime gives
// Unchanged, which differs from Ignored in that ParseStatsReply still notifies the window.
INSTANTIATE_TEST_SUITE_P(
    States, StatsOutcomeTest,
    ::testing::Values(
        // Idle wins whatever the rest of the reply holds, showtime included.
        OutcomeCase{"IdleIgnoresTheFields", ShowtimeReply("Idle"), StatsParseResult::Replaced},
        OutcomeCase{"IdleAndShowtimeIsIdle", ShowtimeReply("Showtime after Idle"), StatsParseResult::Replaced},
        OutcomeCase{"IdleWithTabs", "Status:\tIdle\r\nRetrain Reason:\t0\r\n>", StatsParseResult::Replaced},
        OutcomeCase{"TrainingLeavesMap", ShowtimeReply("Training"), StatsParseResult::Unchanged},
        OutcomeCase{"LowerCaseStateIsNoState", ShowtimeReply("showtime idle"), StatsParseResult::Unchanged},
        // "Idle" after "Retrain Reason:" is outside the status section.
        OutcomeCase{"IdleOutsideSection", "Status: Training\r\nRetrain Reason: Idle\r\n>", StatsParseResult::Unchanged},
        OutcomeCase{"WrongLabelOrder", "Retrain Reason: 0\r\nStatus: Idle\r\n>", StatsParseResult::Ignored},
        OutcomeCase{"NoRetrainReason", "adsl info --stats\r\nStatus: Idle\r\n>", StatsParseResult::Ignored},
        OutcomeCase{"NoStatus", "adsl info --stats\r\nRetrain Reason: 0\r\n>", StatsParseResult::Ignored},
        OutcomeCase{"Empty", "", StatsParseResult::Ignored}),
    [](const auto& info) { return std::string(info.param.name); });

// How one changed piece of the showtime reply changes the values. `expected` lists the keys that
// differ from the full reply; "<absent>" marks a key that must not be set.
struct FieldCase {
    const char* name;
    std::string reply;
    ValueMap expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// Lets the expected map tell a key that is not set from a key set to empty text.
constexpr const char* kAbsent = "<absent>";

class StatsFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(StatsFieldTest, ChangesOnlyTheAffectedKeys) {
    StatsParseResult result = ParseStatsText(GetParam().reply);
    ASSERT_EQ(result.outcome, StatsParseResult::Replaced);
    // The whole map is compared, so a case also fails when a key it does not list changes.
    ValueMap expected = kShowtimeValues;
    for (const auto& [key, value] : GetParam().expected) {
        if (value == kAbsent) {
            expected.erase(key);
        } else {
            expected[key] = value;
        }
    }
    EXPECT_EQ(result.values, expected);
}

// "Fast", compared with case, sends the rate to the kuaisu pair, and other text that is not blank
// sends it to the jiaozhi pair; the opposite pair gets "0". A blank rate turns this round: the
// chosen pair gets "0" and the opposite one stays absent. Elsewhere a blank field or a missing
// label gives "0" twice, while a single column gives two empty strings, because TakeColumn then
// finds no separator. A missing "Mode:" gives empty text, not "0".
INSTANTIATE_TEST_SUITE_P(
    Fields, StatsFieldTest,
    ::testing::Values(
        // The "Channel:" line before "Mode:" is skipped: only the one after it counts.
        FieldCase{"InterleavedChannel",
                  ShowtimeReply("Showtime", "Interleave"),
                  {{"jiaozhi_dn", "8000"}, {"jiaozhi_up", "800"}, {"kuaisu_dn", "0"}, {"kuaisu_up", "0"}}},
        FieldCase{"FastInCapitalsIsInterleaved",
                  ShowtimeReply("Showtime", "FAST"),
                  {{"jiaozhi_dn", "8000"}, {"jiaozhi_up", "800"}, {"kuaisu_dn", "0"}, {"kuaisu_up", "0"}}},
        FieldCase{"BlankChannelSetsNoRateKey",
                  ShowtimeReply("Showtime", " \t "),
                  {{"jiaozhi_dn", kAbsent}, {"jiaozhi_up", kAbsent}, {"kuaisu_dn", kAbsent}, {"kuaisu_up", kAbsent}}},
        FieldCase{"FastBlankRateLeavesInterleavedAbsent",
                  Replaced(ShowtimeReply(), "Rate (Kbps):\t8000\t\t800\r\n", "Rate (Kbps):\t \r\n"),
                  {{"kuaisu_dn", "0"}, {"kuaisu_up", "0"}, {"jiaozhi_dn", kAbsent}, {"jiaozhi_up", kAbsent}}},
        FieldCase{"InterleavedBlankRateLeavesFastAbsent",
                  Replaced(ShowtimeReply("Showtime", "Interleave"), "Rate (Kbps):\t8000\t\t800", "Rate (Kbps):"),
                  {{"jiaozhi_dn", "0"}, {"jiaozhi_up", "0"}, {"kuaisu_dn", kAbsent}, {"kuaisu_up", kAbsent}}},
        FieldCase{"ThreeColumnsSkipTheMiddle",
                  Replaced(ShowtimeReply(), "HEC:\t\t12\t\t3", "HEC:\t\t12 7\t3"),
                  {{"hec_dn", "12"}, {"hec_up", "3"}}},
        FieldCase{"OneColumnGivesEmptyStrings",
                  Replaced(ShowtimeReply(), "Attn(dB):\t32.5\t\t18.0", "Attn(dB):\t32.5"),
                  {{"shuaijian_dn", ""}, {"shuaijian_up", ""}}},
        FieldCase{"BlankFieldGivesZeros",
                  Replaced(ShowtimeReply(), "INP:\t\t0.50\t\t1.00", "INP:\t\t"),
                  {{"inp_dn", "0"}, {"inp_up", "0"}}},
        FieldCase{"SecondLabelMissingGivesZeros",
                  Replaced(ShowtimeReply(), "Total Cells:", "Cells:"),
                  {{"lcd_dn", "0"}, {"lcd_up", "0"}}},
        // Without "OCD:" the HEC field fails and the search stays at "Rate (Kbps):", so the LCD
        // lines printed before the HEC line are still found.
        FieldCase{"FailedFieldKeepsSearchStart",
                  Replaced(Replaced(Replaced(ShowtimeReply(), "OCD:\t\t1\t\t0\r\nLCD:\t\t0\t\t2\r\n", ""),
                                    "Total Cells:\t1849302\t\t301283\r\n", ""),
                           "Counters\r\n", "LCD:\t\t0\t\t2\r\nTotal Cells:\t1849302\t\t301283\r\n"),
                  {{"hec_dn", "0"}, {"hec_up", "0"}, {"ocd_dn", "0"}, {"ocd_up", "0"}}},
        FieldCase{"NoModeLabel", Replaced(ShowtimeReply(), "Mode:\t\t\tG.992.5 Annex A\r\n", ""), {{"mode", ""}}},
        FieldCase{"SpacesAndTabsMixed",
                  Replaced(ShowtimeReply(), "SNR (dB):\t9.8\t\t10.1", "SNR (dB): \t 9.8 \t\t 10.1 \t"),
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tabs separate columns in a reply although TakeColumn itself does not split at them, so
// ParseStatsText has to turn them into blanks first. The closing "Attn(dB):" matters: a value is
// cut only when the label after it is found.
TEST(ParseStatsTextTest, WorkedExample_TabsSeparateColumns) {
    StatsParseResult result = ParseStatsText(
        "Status: Showtime\r\nRetrain Reason: 0\r\nChannel: Fast Trellis:\r\nSNR (dB):\t9.8\t\t10.1\r\nAttn(dB):>");
    ASSERT_EQ(result.outcome, StatsParseResult::Replaced);
    EXPECT_EQ(result.values["zaosheng_dn"], "9.8");
    EXPECT_EQ(result.values["zaosheng_up"], "10.1");
}

TEST(ParseStatsTextTest, ValueSpanningLineBreak_RunsIntoNextLabel) {
    // Line breaks go before the fields are cut, so a value split over two lines joins up.
    StatsParseResult result =
        ParseStatsText("Status: Showtime\r\nRetrain Reason: 0\r\nSNR (dB): 9.\r\n8 10.1\r\nAttn(dB):>");
    // "9." and "8 10.1" join up as "9.8 10.1Attn(dB):", and the next label still ends the value.
    EXPECT_EQ(result.values["zaosheng_dn"], "9.8");
    EXPECT_EQ(result.values["zaosheng_up"], "10.1");
}

struct BetweenCase {
    const char* name;
    std::string text;
    std::string first;
    std::string second;
    std::string value;
    std::string rest;  // the text afterwards
};

void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << c.name;
}

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsValueAndMovesStartToFirstLabel) {
    const BetweenCase& c = GetParam();
    // TextBetween changes the text it is given, so it gets a copy of the constant parameter. After
    // a successful cut the text starts at the first label, and a following search goes on from
    // there.
    std::string text = c.text;
    EXPECT_EQ(TextBetween(text, c.first, c.second), c.value);
    EXPECT_EQ(text, c.rest);
}

// The second label is searched from the start of the text and must start after the first one does.
// In "B: 1 A: 2 B: 3" the first "B:" is at 0 and "A:" at 5, so the cut fails although another "B:"
// follows, and the text stays as it was. In "x ABC 1" the labels start at 2 and 3, which passes:
// the value is empty, but the text still moves on to "ABC 1".
INSTANTIATE_TEST_SUITE_P(Cuts, TextBetweenTest,
                         ::testing::Values(BetweenCase{"Found", "xx A: 1 2 B: 3", "A:", "B:", "1 2", "A: 1 2 B: 3"},
                                           BetweenCase{"TrimsAllWhiteSpace", "A:\t\r\n\v\f 1 \r\nB:", "A:", "B:", "1",
                                                       "A:\t\r\n\v\f 1 \r\nB:"},
                                           BetweenCase{"NothingBetween", "A:B:", "A:", "B:", "", "A:B:"},
                                           BetweenCase{"FirstMissing", "x B: 1", "A:", "B:", "", "x B: 1"},
                                           BetweenCase{"SecondMissing", "x A: 1", "A:", "B:", "", "x A: 1"},
                                           BetweenCase{"SecondBeforeFirst", "B: 1 A: 2 B: 3", "A:", "B:", "",
                                                       "B: 1 A: 2 B: 3"},
                                           BetweenCase{"SecondAtFirst", "x A: 1", "A:", "A", "", "x A: 1"},
                                           BetweenCase{"CaseSensitive", "a: 1 B:", "A:", "B:", "", "a: 1 B:"},
                                           // The second label starts inside the first: nothing lies between them.
                                           BetweenCase{"SecondInsideFirst", "x ABC 1", "ABC", "BC", "", "ABC 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    const char* name;
    std::string value;
    std::string first;
    std::string last;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class TakeColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(TakeColumnTest, TakesFirstAndLastSpaceSeparatedColumn) {
    const ColumnCase& c = GetParam();
    EXPECT_EQ(TakeColumn(c.value, 1), c.first);
    EXPECT_EQ(TakeColumn(c.value, 2), c.last);
}

// The first column ends at the first blank and the last one starts after the last blank, so a
// middle column is skipped. Without a blank there are no columns: "32.5" gives empty text for
// both. A tab does not split but is trimmed off a column, so "\t1\v 3\r" gives "1" and "3".
INSTANTIATE_TEST_SUITE_P(Columns, TakeColumnTest,
                         ::testing::Values(ColumnCase{"Two", "9.8 10.1", "9.8", "10.1"},
                                           ColumnCase{"Three", "1 2 3", "1", "3"},
                                           ColumnCase{"ManySpaces", "1    3", "1", "3"},
                                           ColumnCase{"One", "32.5", "", ""},
                                           ColumnCase{"TabIsNoSeparator", "1\t3", "", ""},
                                           ColumnCase{"TrimsAroundColumns", "\t1\v 3\r", "1", "3"},
                                           ColumnCase{"OnlySpace", " ", "", ""}, ColumnCase{"Empty", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TakeColumnTest, UnknownSelector_GivesEmpty) {
    // The selectors are 1 and 2; the numbers on either side give empty text even though the value
    // has two columns.
    EXPECT_EQ(TakeColumn("1 2", 0), "");
    EXPECT_EQ(TakeColumn("1 2", 3), "");
}

// ParseStatsReply against the link manager, with a probe as data window on this (UI) thread.
class ParseStatsReplyTest : public ::testing::Test {
  protected:
    // The map is seeded with values that no reply here produces, so a kept map can be told from a
    // replaced one. Members are built before this body runs, so the window already has its handle.
    ParseStatsReplyTest() {
        CLinkManager::Instance()->SetDataWindow(m_window.Handle());
        CLinkManager::Instance()->ReplaceValues({{"status", "previous"}, {"hec_dn", "99"}});
    }
    // Runs before m_window is destroyed, so the shared link manager is not left with the handle of
    // a window that is gone.
    ~ParseStatsReplyTest() override { CLinkManager::Instance()->SetDataWindow(0); }

    // Parses, then runs what was posted to the UI thread so far: the parser's notification, if
    // any, is among it.
    int ParseAndCountNotifications(const std::string& reply) {
        ParseStatsReply(reply);
        CUiDispatcher::Instance().RunPending();
        return m_window.NotificationCount(test::CWindowProbe::Kind::Statistics);
    }

    CPlainUiLoop m_loop;
    test::CWindowProbe m_window;
};

TEST_F(ParseStatsReplyTest, Showtime_ReplacesMapAndNotifiesOnce) {
    // Taken after the fixture has seeded the map, so a different number below comes from this
    // reply.
    const uint64_t before = CLinkManager::Instance()->ValuesGeneration();
    EXPECT_EQ(ParseAndCountNotifications(ShowtimeReply()), 1);
    // The refresh carries the number of the set it put in place.
    EXPECT_NE(m_window.ReceivedMessages().back().generation, before);
    EXPECT_EQ(m_window.ReceivedMessages().back().generation, CLinkManager::Instance()->ValuesGeneration());
    for (const auto& [key, value] : kShowtimeValues) {
        EXPECT_EQ(CLinkManager::Instance()->GetValues().Get(key), value) << key;
    }
}

TEST_F(ParseStatsReplyTest, Idle_ReplacesMapAndNotifies) {
    EXPECT_EQ(ParseAndCountNotifications(ShowtimeReply("Idle")), 1);
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("status"), "linking");
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("hec_dn"), "0");
}

TEST_F(ParseStatsReplyTest, Training_KeepsMapButNotifies) {
    const uint64_t before = CLinkManager::Instance()->ValuesGeneration();
    EXPECT_EQ(ParseAndCountNotifications(ShowtimeReply("Training")), 1);
    // The same number as before: the set left as it was is no new sample.
    EXPECT_EQ(m_window.ReceivedMessages().back().generation, before);
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("status"), "previous");
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("hec_dn"), "99");
}

// The text holds both labels and "Showtime", yet their order alone makes it Ignored: the window
// hears nothing, unlike after a training reply.
TEST_F(ParseStatsReplyTest, WrongLabelOrder_KeepsMapAndPostsNothing) {
    EXPECT_EQ(ParseAndCountNotifications("Retrain Reason: 0\r\nStatus: Showtime\r\n>"), 0);
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("status"), "previous");
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("hec_dn"), "99");
}

TEST_F(ParseStatsReplyTest, BlankChannel_RateKeysReadBackEmpty) {
    EXPECT_EQ(ParseAndCountNotifications(ShowtimeReply("Showtime", "")), 1);
    // Get gives empty text for a key that is not in the map, so an absent rate reads as blank. The
    // check on max_dn shows that the map was replaced all the same, since the seeded one had no
    // such key.
    for (const char* key : {"kuaisu_dn", "kuaisu_up", "jiaozhi_dn", "jiaozhi_up"}) {
        EXPECT_EQ(CLinkManager::Instance()->GetValues().Get(key), "") << key;
    }
    EXPECT_EQ(CLinkManager::Instance()->GetValues().Get("max_dn"), "8640");
}

}  // namespace
}  // namespace xdsl
