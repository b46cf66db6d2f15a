/*
 * Feeds bit-table replies to the parser and checks the 16-bit values that come out, one for each
 * complete line. The number and table cases look at the return value of ParseBitsText, where an
 * empty optional means that no header was found and an empty vector means a header with no
 * complete line after it. The last fixture calls ParseBitsReply and checks its two effects: the
 * table kept in the link manager and the notification posted to the data window. The link manager
 * is shared by the tests, so that fixture sets table and window first and clears the window
 * afterwards.
 */
#include "link/bits_parser.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"
#include "support/window_probe.h"

namespace xdsl {
namespace {

using Bits = std::vector<uint16_t>;

// The echoed command, a line that looks like a tone line, the header, then `lines`.
std::string Reply(const std::string& lines) {
    // If reading began too early, the second line would add an entry of 99, so every case built
    // here also checks where the table starts.
    return "adsl info --Bits\r\n"
           "Tone\tBits 99\r\n"
           "Bit Allocation\r\n" +
           lines;
}

struct NumberCase {
    const char* name;
    std::string column;
    // The column's value modulo 65536, or 0 when no digit follows the optional sign.
    uint16_t value;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class BitsNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(BitsNumberTest, LastColumnReadsAsLow16BitDecimal) {
    auto bits = ParseBitsText(Reply("7\t\t" + GetParam().column + "\r\n>"));
    ASSERT_TRUE(bits.has_value());
    EXPECT_EQ(*bits, Bits{GetParam().value});
}

// -65537 is -65536 - 1, so its low 16 bits are those of -1, which read as 65535. 4294967297 is
// 65536 * 65536 + 1 and leaves 1. A parser that clamped or gave up on overflow would fail the
// thirty-digit case.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BitsNumberTest,
    ::testing::Values(NumberCase{"Plain", "9", 9}, NumberCase{"Largest", "65535", 65535},
                      NumberCase{"Wraps65536ToZero", "65536", 0}, NumberCase{"MinusOneIs65535", "-1", 65535},
                      NumberCase{"Minus65537KeepsLowBits", "-65537", 65535}, NumberCase{"ExplicitPlus", "+7", 7},
                      NumberCase{"DigitsUpToOtherCharacter", "12abc", 12}, NumberCase{"NoDigits", "abc", 0},
                      NumberCase{"SignWithoutDigits", "-", 0}, NumberCase{"TwoToThe32PlusOne", "4294967297", 1},
                      // Far beyond any integer type: still its low 16 bits.
                      NumberCase{"ThirtyDigits", "123456789012345678901234567890", 0x0AD2}),
    [](const auto& info) { return std::string(info.param.name); });

struct TableCase {
    const char* name;
    std::string text;
    Bits bits;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class BitsTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(BitsTableTest, ReadsOneEntryPerCompleteLineAfterHeader) {
    auto bits = ParseBitsText(GetParam().text);
    // Reading an empty optional is undefined behaviour, so the test has to stop here when no
    // header was found.
    ASSERT_TRUE(bits.has_value());
    EXPECT_EQ(*bits, GetParam().bits);
}

// The header is 14 characters plus CR LF, which makes the 16 skipped bytes. With the extra colon
// the skip ends after the CR, so the first line is "\n0 3" and still gives 3. When fewer than 16
// bytes remain, the table is empty but present. A ">" anywhere in a line ends the table and drops
// that line's own value. In "0 3\n1 4\r\n" only the CR LF ends a line, so the last column is 4.
INSTANTIATE_TEST_SUITE_P(Tables, BitsTableTest,
                         ::testing::Values(
                             // Text before the header (the echo and the "Bits 99" line) never reaches the table.
                             TableCase{"TabsSeparateColumns", Reply("0\t\t0\r\n1\t\t7\r\n2\t 15\r\n>"), {0, 7, 15}},
                             TableCase{"LineWithoutSpaceIsZero", Reply("0 3\r\n9\r\n1 4\r\n>"), {3, 0, 4}},
                             TableCase{"EmptyLineIsZero", Reply("0 3\r\n\r\n1 4\r\n>"), {3, 0, 4}},
                             TableCase{"TrailingSpaceLeavesEmptyColumn", Reply("0 3 \r\n>"), {0}},
                             TableCase{"PromptLineEndsTable", Reply("0 3\r\n1 4\r\n> 5\r\n2 6\r\n"), {3, 4}},
                             TableCase{"PromptInsideLineEndsTable", Reply("0 3\r\n1 4 >\r\n2 6\r\n"), {3}},
                             TableCase{"TextAfterLastLineBreakUnread", Reply("0 3\r\n1 4"), {3}},
                             TableCase{"BareLineFeedDoesNotEndLine", Reply("0 3\n1 4\r\n>"), {4}},
                             TableCase{"HeaderWithoutCompleteLine", Reply("0 3"), {}},
                             TableCase{"HeaderAtTheVeryEnd", "adsl info --Bits\r\nBit Allocation", {}},
                             TableCase{"HeaderOneByteShort", "adsl info --Bits\r\nBit Allocation\r", {}},
                             // The 16 bytes after the header's start are skipped whatever they are.
                             TableCase{
                                 "LongerHeaderLineKeepsItsLineFeed", "Bit Allocation:\r\n0 3\r\n1 4\r\n>", {3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The header match is case-sensitive, so the lower-case variant fails although a good tone line
// follows it.
TEST(ParseBitsTextTest, NoHeader_IsNotATable) {
    EXPECT_FALSE(ParseBitsText("adsl info --Bits\r\n0\t\t7\r\n>").has_value());
    EXPECT_FALSE(ParseBitsText("bit allocation\r\n0 7\r\n>").has_value());
    EXPECT_FALSE(ParseBitsText("").has_value());
}

TEST(ParseBitsTextTest, FullReply_HoldsEveryToneInOrder) {
    std::string lines;
    Bits expected;
    for (int tone = 0; tone < 512; ++tone) {
        // The values run 0, 5, 10, 15, 4 and so on, and repeat only after 16 tones. Neighbours
        // therefore differ, and a lost or doubled line shifts all that follows.
        uint16_t value = static_cast<uint16_t>((tone * 5) % 16);
        lines += std::to_string(tone) + "\t\t" + std::to_string(value) + "\r\n";
        expected.push_back(value);
    }
    auto bits = ParseBitsText(Reply(lines + ">"));
    ASSERT_TRUE(bits.has_value());
    EXPECT_EQ(*bits, expected);
}

// ParseBitsReply against the link manager, with a probe as data window on this (UI) thread.
class ParseBitsReplyTest : public ::testing::Test {
  protected:
    // The starting table {42, 43} lets a test tell a kept table from a replaced or emptied one.
    ParseBitsReplyTest() {
        CLinkManager::Instance()->ReplaceBits({42, 43});
        CLinkManager::Instance()->SetDataWindow(m_window.Handle());
    }
    // Runs before the members are destroyed, so the link manager drops the handle while the probe
    // still exists.
    ~ParseBitsReplyTest() override { CLinkManager::Instance()->SetDataWindow(0); }

    static Bits Table() { return CLinkManager::Instance()->GetBits(); }

    // Parses, then runs what was posted to the UI thread so far: the parser's notification, if
    // any, is among it.
    int ParseAndCountNotifications(const std::string& reply) {
        ParseBitsReply(reply);
        CUiDispatcher::Instance().RunPending();
        return m_window.NotificationCount(test::CWindowProbe::Kind::Bits);
    }

    // Declared before the probe, so the loop is built first and destroyed last.
    CPlainUiLoop m_loop;
    test::CWindowProbe m_window;
};

TEST_F(ParseBitsReplyTest, ReplyWithHeader_ReplacesTableAndNotifiesOnce) {
    EXPECT_EQ(ParseAndCountNotifications(Reply("0\t\t5\r\n1\t\t6\r\n2\t\t7\r\n>")), 1);
    EXPECT_EQ(Table(), (Bits{5, 6, 7}));
}

// A header with no lines counts as a real answer, so it overwrites {42, 43} with nothing.
TEST_F(ParseBitsReplyTest, HeaderWithoutLines_EmptiesTableAndStillNotifies) {
    EXPECT_EQ(ParseAndCountNotifications(Reply(">")), 1);
    EXPECT_EQ(Table(), Bits{});
}

// The tone line is well formed; only the missing header keeps its 5 out of the table.
TEST_F(ParseBitsReplyTest, ReplyWithoutHeader_KeepsTableAndPostsNothing) {
    EXPECT_EQ(ParseAndCountNotifications("adsl info --Bits\r\n0\t\t5\r\n>"), 0);
    EXPECT_EQ(Table(), (Bits{42, 43}));
}

}  // namespace
}  // namespace xdsl
