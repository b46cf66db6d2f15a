/*
 * Pins how typed settings text is checked and converted: integers from text boxes, UTF-8 to
 * Latin-1 and back, and the length and character limits of text fields. The tests call free
 * functions and share no state.
 */
#include "link/settings_record.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#include "link/latin1_text.h"

namespace xdsl {
namespace {

using namespace std::string_view_literals;

TEST(ParseSettingsInteger, ReadsBoxTextOrAsksForAnInteger) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    // Surrounding blanks and one sign are accepted, but the rest must be decimal digits, so "8a"
    // and "0x10" give nothing rather than 8 or 0.
    const Case cases[] = {
        {"35", 35},
        {" 8 ", 8},
        {"0", 0},
        {"-1", -1},
        {"+7", 7},
        {"99999999999", INT32_MAX},  // still an integer; the range check refuses it
        {"-99999999999", INT32_MIN},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"8a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSettingsInteger(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(SettingsText, Latin1ConversionsAndLimits) {
    EXPECT_EQ(Latin1FromUtf8("J\xC3\xBCrgen \xC2\xA0!"), std::string("J\xFCrgen \xA0!"));
    EXPECT_EQ(Latin1ToUtf8("J\xFCrgen \xA0!"), "J\xC3\xBCrgen \xC2\xA0!");
    // Above U+00FF, an overlong form, a cut sequence and a stray continuation byte are refused.
    for (const char* refused : {"\xE2\x82\xAC", "\xC1\xBF", "ab\xC3", "\x80", "\xC3\x28"}) {
        EXPECT_EQ(Latin1FromUtf8(refused), std::nullopt) << refused;
    }

    EXPECT_TRUE(FitsTextField(kUserNameField, std::string(25, 'u')));
    EXPECT_FALSE(FitsTextField(kUserNameField, std::string(26, 'u')));
    EXPECT_TRUE(FitsTextField(kWanPingField, "\xA0\xFF~ "));
    // The sv suffix keeps the length, so "a\0b" arrives as three characters; a plain C string
    // would end at the zero and pass as "a".
    for (std::string_view refused : {"a\tb"sv, "a\x7F"sv, "a\x9F"sv, "a\0b"sv}) {
        EXPECT_FALSE(FitsTextField(kWanPingField, refused)) << refused.size();
    }
    EXPECT_FALSE(IsSettingsTextChar(U'\u20AC'));
    EXPECT_TRUE(IsSettingsTextChar(U'\u00FC'));
}

}  // namespace
}  // namespace xdsl
