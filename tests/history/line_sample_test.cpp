// What counts as a number in a line value, and 8-bit text through UTF-8 and back.
#include "history/line_sample.h"

#include <gtest/gtest.h>

#include "link/latin1_text.h"

namespace xdsl {
namespace {

TEST(LineSample, OnlyPlainDecimalsAreNumbers) {
    struct Case {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"9.8", 9.8},
        {"-12.5", -12.5},
        {"+3", 3.0},
        {" 1024 ", 1024.0},
        {"0", 0.0},
        {".5", 0.5},
        {"7.", 7.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {"251(240)", std::nullopt},
        {"G.992.5", std::nullopt},
        {"12 dB", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineNumber(c.text), c.number) << '"' << c.text << '"';
    }
    EXPECT_EQ(CounterValue("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(CounterValue("18446744073709551616"), std::nullopt);
    EXPECT_EQ(CounterValue("-1"), std::nullopt);
    EXPECT_EQ(CounterValue("1.5"), std::nullopt);
}

TEST(LineSample, EveryByteSurvivesUtf8AndBack) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    std::string utf8 = Latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    EXPECT_EQ(Latin1ToUtf8("\xC4"), "\xC3\x84");
    EXPECT_EQ(Utf8ToLatin1(utf8), all);
    // Characters the program never writes come back as one "?" each, and a cut-off sequence too.
    EXPECT_EQ(Utf8ToLatin1("a\xE2\x82\xAC"
                           "b\xF0\x9F\x98\x80"
                           "c\xC3"),
              "a?b?c?");
}

}  // namespace
}  // namespace xdsl
