// Record frames to keys by the field rules, the bit-loading value both ways, and a record written
// into a file in the order the file keeps.
#include "records/record_format.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

#include "records/profile_file.h"

namespace xdsl {
namespace {

using Bytes = std::vector<uint8_t>;

// A 441-byte record frame with a blank text area, no bit loading and the interleaved path.
Bytes BlankFrame() {
    Bytes frame(kRecordFrameLength, 0);
    frame[0] = 0x7E;
    frame[1] = 0x10;
    frame[2] = 0x02;
    // Blanks fill bytes 6 to 179; the bit loading follows at 180 to 435 and the path flag at 436,
    // and these stay zero.
    std::fill(frame.begin() + 6, frame.begin() + 180, ' ');
    frame[439] = 0x0D;
    frame[440] = 0x3E;
    return frame;
}

// Overwrites bytes in place and checks no bounds, so offset plus length must stay inside the
// frame. No terminator is added: a text shorter than its field ends at the blanks that BlankFrame
// left there.
void Put(Bytes& frame, size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), frame.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::map<std::string, std::string> Values(const RecordEntries& entries) {
    std::map<std::string, std::string> values;
    for (const RecordEntry& entry : entries) {
        values[std::string(entry.key)] = entry.value;
    }
    return values;
}

struct FieldCase {
    // Also becomes the end of the test's name, so it must be unique and free of blanks and
    // punctuation.
    const char* name;
    size_t offset;
    // A std::string, because one case holds a zero byte that would end a C string.
    std::string bytes;
    const char* key;
    std::string expected;
};

// Test listings show the case's name instead of its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordFieldTest, FieldGivesItsValue) {
    const FieldCase& c = GetParam();
    Bytes frame = BlankFrame();
    Put(frame, 43, "8128");  // a downstream rate, so that the idle pair reads "0"
    Put(frame, c.offset, c.bytes);
    auto entries = DecodeRecordFrame(frame);
    ASSERT_TRUE(entries);
    EXPECT_EQ(Values(*entries)[c.key], c.expected);
}

// The value is cut at the first blank and then trimmed, so " Connected" gives "" while "\v9.5\f "
// gives "9.5". Space, zero, tab, LF and CR cut; vertical tab and form feed are merely trimmed. The
// zero-byte literal is split so that "\0" and "6" do not merge into one octal escape, and its
// length 4 keeps the zero in. In the last case seven characters from offset 53 reach into the
// field at 58, and max_dn keeps the five before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFieldTest,
    ::testing::Values(FieldCase{"FullWidthFieldIsTakenWhole", 6, "Connected!", "status", "Connected!"},
                      FieldCase{"FullWidthModeIsTakenWhole", 25, "ADSL2+AnnexMx", "mode", "ADSL2+AnnexMx"},
                      FieldCase{"TextBeforeFirstBlank", 25, "G.DMT extra", "mode", "G.DMT"},
                      FieldCase{"LeadingBlankGivesEmpty", 6, " Connected", "status", ""},
                      FieldCase{"ZeroIsABlank", 48,
                                std::string("89\0"
                                            "6",
                                            4),
                                "max_up", "89"},
                      FieldCase{"TabIsABlank", 48, "89\t6", "max_up", "89"},
                      FieldCase{"LineFeedIsABlank", 48, "89\n6", "max_up", "89"},
                      FieldCase{"CarriageReturnIsABlank", 48, "89\r6", "max_up", "89"},
                      FieldCase{"OtherWhiteSpaceTrimmedBeforeBlank", 58, "\v9.5\f ", "shuaijian_up", "9.5"},
                      FieldCase{"FullWidthCounter", 124, "12345678", "hec_dn", "12345678"},
                      FieldCase{"LastTextField", 172, "0.25", "delay_dn", "0.25"},
                      FieldCase{"FieldDoesNotRunIntoTheNext", 53, "81289.0", "max_dn", "81289"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFrameTest, RatePairsFollowThePathFlag) {
    struct Case {
        const char* name;
        uint8_t pathFlag;
        const char* rateDn;
        std::vector<std::pair<std::string_view, std::string>> expected;  // entries 2 to 5, in order
    };
    // The pair chosen by the flag comes first and carries the decoded rates; the idle pair
    // follows. The idle pair reads "0" when the downstream rate has text and a single blank when
    // it is empty, as with " 8128", whose leading blank makes it empty.
    const Case cases[] = {
        {"Interleaved",
         0,
         "8128",
         {{"jiaozhi_up", "1024"}, {"jiaozhi_dn", "8128"}, {"kuaisu_up", "0"}, {"kuaisu_dn", "0"}}},
        {"InterleavedWithoutRate",
         0,
         "     ",
         {{"jiaozhi_up", "1024"}, {"jiaozhi_dn", ""}, {"kuaisu_up", " "}, {"kuaisu_dn", " "}}},
        {"Fast", 1, "8128", {{"kuaisu_up", "1024"}, {"kuaisu_dn", "8128"}, {"jiaozhi_up", "0"}, {"jiaozhi_dn", "0"}}},
        {"FastAnyNonZeroFlag",
         0xFF,
         " 8128",
         {{"kuaisu_up", "1024"}, {"kuaisu_dn", ""}, {"jiaozhi_up", " "}, {"jiaozhi_dn", " "}}},
    };
    for (const Case& c : cases) {
        Bytes frame = BlankFrame();
        Put(frame, 38, "1024");
        Put(frame, 43, c.rateDn);
        frame[436] = c.pathFlag;
        auto entries = DecodeRecordFrame(frame);
        ASSERT_TRUE(entries) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ((*entries)[2 + i].key, c.expected[i].first) << c.name;
            EXPECT_EQ((*entries)[2 + i].value, c.expected[i].second) << c.name;
        }
    }
}

TEST(RecordFrameTest, KeysComeInTableOrderEndingWithChannelBits) {
    auto entries = DecodeRecordFrame(BlankFrame());
    ASSERT_TRUE(entries);
    for (size_t i = 0; i < kRecordKeyCount; ++i) {
        // kRecordKeys holds the interleaved order, which the zero path flag gives; a fast frame
        // swaps the two rate pairs.
        EXPECT_EQ((*entries)[i].key, kRecordKeys[i]);
    }
    EXPECT_EQ(Values(*entries)["status"], "");
}

TEST(RecordFrameTest, ShortFrameGivesNothingAndLongerOneIsRead) {
    Bytes frame = BlankFrame();
    // A view of 440 bytes is one short of the 441 needed, while an extra byte behind a whole frame
    // does no harm.
    EXPECT_FALSE(DecodeRecordFrame(std::span(frame).first(440)));
    frame.push_back(0x3E);
    EXPECT_TRUE(DecodeRecordFrame(frame));
}

TEST(RecordFrameTest, BitLoadingBytesGiveHighThenLowHalf) {
    Bytes frame = BlankFrame();
    // 0xA5 splits into 10 and 5. Bytes 180 and 435 are the first and last of the 256, so both ends
    // of the range are checked.
    frame[180] = 0xA5;
    frame[181] = 0xFF;
    frame[182] = 0x00;
    frame[435] = 0x3D;
    auto entries = DecodeRecordFrame(frame);
    ASSERT_TRUE(entries);
    const std::string& bits = (*entries)[24].value;
    EXPECT_TRUE(bits.starts_with("10,5,15,15,0,0,0,0,")) << bits.substr(0, 30);
    EXPECT_TRUE(bits.ends_with(",0,0,3,13,"));
    EXPECT_EQ(bits.size(), 1024u + 4);  // four two-digit numbers: 10, 15, 15 and 13
}

TEST(ChannelBitsTest, TokensFollowTheCommaRule) {
    struct Case {
        const char* name;
        std::string value;
        std::vector<std::pair<std::string, uint16_t>> tokens;
    };
    // A token counts once a comma ends it, and an empty token stops the reading, so ",1,2," gives
    // none. The text is kept as written while the number is its leading integer, 0 if there is
    // none. 65537 is 0x10001, whose low 16 bits are 1; -1 and a number too large for 64 bits both
    // give 0xFFFF.
    const Case cases[] = {
        {"Empty", "", {}},
        {"SingleBlank", " ", {}},
        {"LeadingComma", ",1,2,", {}},
        {"LastTokenWithoutCommaIgnored", "1,2,3", {{"1", 1}, {"2", 2}}},
        {"EmptyTokenEndsTheReading", "1,,2,", {{"1", 1}}},
        {"LeadingIntegerOfEachToken", " 7,x,12abc,+4,", {{" 7", 7}, {"x", 0}, {"12abc", 12}, {"+4", 4}}},
        {"LowSixteenBitsWithoutOverflow",
         "65537,99999999999999999999,-1,",
         {{"65537", 1}, {"99999999999999999999", 0xFFFF}, {"-1", 0xFFFF}}},
    };
    for (const Case& c : cases) {
        auto tokens = SplitChannelBits(c.value);
        // Must be fatal: the loop indexes both lists up to this size.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.name;
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].text, c.tokens[i].first) << c.name;
            EXPECT_EQ(tokens[i].bits, c.tokens[i].second) << c.name;
        }
    }
}

TEST(ChannelBitsTest, WrittenValueReadsBackAsTheTones) {
    Bytes loading(kBitLoadingBytes);
    for (size_t k = 0; k < loading.size(); ++k) {
        // 37 is odd, so k * 37 modulo 256 takes every byte value once over the 256 bytes; k = 7
        // gives 259, stored as 3.
        loading[k] = static_cast<uint8_t>(k * 37);
    }
    auto tokens = SplitChannelBits(ChannelBitsValue(loading));
    ASSERT_EQ(tokens.size(), 512u);
    for (size_t k = 0; k < loading.size(); ++k) {
        EXPECT_EQ(tokens[2 * k].bits, loading[k] >> 4);
        EXPECT_EQ(tokens[2 * k + 1].bits, loading[k] & 0x0F);
    }
}

TEST(WriteRecordTest, FastPathRecordIntoNewFile) {
    Bytes frame = BlankFrame();
    Put(frame, 6, "Connected");
    Put(frame, 25, "G.992.5");
    Put(frame, 38, "1023");
    Put(frame, 43, "24031");
    Put(frame, 58, "12.5");
    frame[180] = 0xFF;
    frame[436] = 1;
    auto entries = DecodeRecordFrame(frame);
    ASSERT_TRUE(entries);
    CProfileFile file;
    file.Assign("unused", "");
    for (const RecordEntry& entry : *entries) {
        ASSERT_TRUE(file.Write(RecordSection(7), entry.key, entry.value));
    }
    // 0xFF at byte 180 gives the first two tones, 15 and 15; the other 510 are zero.
    std::string bits = "15,15,";
    for (int i = 0; i < 510; ++i) {
        bits += "0,";
    }
    // Lines stand in the order of the Write calls, so the fast pair comes before the idle one, and
    // an empty value still gets its line.
    EXPECT_EQ(file.Content(),
              "[Rec 7]\r\nstatus=Connected\r\nmode=G.992.5\r\nkuaisu_up=1023\r\nkuaisu_dn=24031\r\njiaozhi_up=0\r\n"
              "jiaozhi_dn=0\r\nmax_up=\r\nmax_dn=\r\nshuaijian_up=12.5\r\nshuaijian_dn=\r\nzaosheng_up=\r\n"
              "zaosheng_dn=\r\npower_up=\r\npower_dn=\r\ninp_up=\r\ninp_dn=\r\nhec_up=\r\nhec_dn=\r\nocd_up=\r\n"
              "ocd_dn=\r\nlcd_up=\r\nlcd_dn=\r\ndelay_up=\r\ndelay_dn=\r\nchannelbits=" +
                  bits + "\r\n");
}

}  // namespace
}  // namespace xdsl
