// Per-interval increases of the ATM error counters (HEC, OCD, LCD). The tester reports totals
// since its last resync; a total that goes down (a resync, or a wrap of its counter) starts a new
// baseline, and that interval has no delta instead of a negative or huge one. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/line_sample.h"

namespace xdsl {

// The six counter keys, in the order of kStatsKeys.
inline constexpr std::array<std::string_view, 6> kCounterKeys = {"hec_up", "hec_dn", "ocd_up",
                                                                 "ocd_dn", "lcd_up", "lcd_dn"};

// Delta i is totals[i] less the last total before it that is known. It is none for the first
// known total, for an unknown total (a poll without a number) and where the total went down (the
// new baseline); an unknown total leaves the baseline where it was.
std::vector<std::optional<uint64_t>> CounterDeltas(std::span<const std::optional<uint64_t>> totals);

// The deltas of the six counters over a recording's samples: result[k][i] is counter k's delta
// at sample i.
std::array<std::vector<std::optional<uint64_t>>, kCounterKeys.size()> SampleCounterDeltas(
    std::span<const LineSample> samples);

}  // namespace xdsl
