// Tester bytes into widgets and back: one byte per character, nothing lost.
#include "ui/tester_text.h"

#include <gtest/gtest.h>

namespace xdsl {
namespace {

TEST(TesterTextTest, EveryByteBecomesOneCharacterAndComesBackUnchanged) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    QString text = TesterText(bytes);
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text[b].unicode(), b);
    }
    EXPECT_EQ(TesterBytes(text), bytes);
}

TEST(TesterTextTest, AccentedTesterTextShowsAsLatin1AndOtherScriptsGoBackAsQuestionMarks) {
    // "Café" as the tester sends it: é is the single byte 0xE9, not UTF-8.
    EXPECT_EQ(TesterText("Caf\xE9"), QString::fromUtf8("Café"));
    EXPECT_EQ(TesterBytes(QString::fromUtf8("Ω1")), "?1");
}

}  // namespace
}  // namespace xdsl
