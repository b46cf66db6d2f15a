// The summary line of a bit loading and its change from a reference, with grouped digits.
#include "compare/loading_summary.h"

#include <gtest/gtest.h>
#include <vector>

namespace xdsl {
namespace {

TEST(LoadingSummary, CountsTonesInUseAndGroupsTheDigits) {
    EXPECT_EQ(LoadingSummary(TotalsOf({})), "0 tones \u00b7 0 bits \u00b7 0 kbit/s");
    std::vector<uint16_t> bits(341, 8);
    bits.resize(400, 0);
    bits[0] = 154;  // 340 * 8 + 154 = 2,874
    EXPECT_EQ(LoadingSummary(TotalsOf(bits)), "341 tones \u00b7 2,874 bits \u00b7 11,496 kbit/s");
    EXPECT_EQ(LoadingSummary({1234567, 999}), "1,234,567 tones \u00b7 999 bits \u00b7 3,996 kbit/s");
}

TEST(LoadingSummary, ChangeIsSignedAndAnUnchangedFigureIsZero) {
    EXPECT_EQ(LoadingChange({330, 2800}, {341, 2874}), "+11 tones \u00b7 +74 bits \u00b7 +296 kbit/s");
    EXPECT_EQ(LoadingChange({341, 2874}, {341, 1000}), "0 tones \u00b7 -1,874 bits \u00b7 -7,496 kbit/s");
}

}  // namespace
}  // namespace xdsl
