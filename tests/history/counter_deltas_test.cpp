// Counter deltas: steady counting, a resync to 0, a wrap at 2^32 and missing polls.
#include "history/counter_deltas.h"

#include <gtest/gtest.h>

namespace xdsl {
namespace {

using Totals = std::vector<std::optional<uint64_t>>;

// A total below the last known one gives no delta and becomes the new baseline: after 2^32 - 1 a 3
// yields nothing, not the 4 a wrap would suggest, and the next 10 yields 7. A missing total yields
// nothing and leaves the baseline, so 10, none, 15 gives 5 across both polls.
TEST(CounterDeltas, DropsStartANewBaselineAndMissingPollsKeepTheOldOne) {
    constexpr uint64_t kWrap = uint64_t{1} << 32;
    const std::optional<uint64_t> none;
    struct Case {
        const char* name;
        Totals totals;
        Totals deltas;
    } cases[] = {
        {"steady", {0, 5, 5, 9}, {none, 5, 0, 4}},
        {"reset to 0", {100, 120, 0, 0, 3}, {none, 20, none, 0, 3}},
        {"resync to a small count", {100, 120, 7, 9}, {none, 20, none, 2}},
        {"wrap at 2^32", {kWrap - 6, kWrap - 1, 3, 10}, {none, 5, none, 7}},
        {"missing poll", {10, none, 15, 15}, {none, none, 5, 0}},
        {"missing first poll", {none, 4, 6}, {none, none, 2}},
        {"nothing known", {none, none}, {none, none}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CounterDeltas(c.totals), c.deltas) << c.name;
    }
}

TEST(CounterDeltas, SampleDeltasFollowEachCounterAndSkipValuesThatAreNoCount) {
    std::vector<LineSample> samples(3);
    const char* hecDn[] = {"12", "", "20"};
    const char* lcdUp[] = {"4", "3", "x"};
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].values[KeyIndex("hec_dn")] = hecDn[i];
        samples[i].values[KeyIndex("lcd_up")] = lcdUp[i];
    }
    // The outer index picks the counter, the inner one the sample. For hec_dn the empty text keeps
    // 12 as baseline, so 20 gives 8; for lcd_up the 3 is a drop and "x" no count.
    auto deltas = SampleCounterDeltas(samples);
    EXPECT_EQ(deltas[1], (Totals{std::nullopt, std::nullopt, 8}));             // hec_dn
    EXPECT_EQ(deltas[4], (Totals{std::nullopt, std::nullopt, std::nullopt}));  // lcd_up
    EXPECT_EQ(deltas[0], (Totals{std::nullopt, std::nullopt, std::nullopt}));  // hec_up: empty
}

}  // namespace
}  // namespace xdsl
