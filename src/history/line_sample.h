// One statistics refresh as the history keeps it: when it came (UTC, milliseconds) and the 24
// values as the tester sent them (8-bit text), with the numbers read from the values that are
// numbers. Plain values; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/stats_keys.h"

namespace xdsl {

// The 24 values in the order of kStatsKeys.
using LineValues = std::array<std::string, kStatsKeys.size()>;
// A sample's numbers by kStatsKeys index (NaN where none; status and mode unused).
using SampleNumbers = std::array<double, kStatsKeys.size()>;

struct LineSample {
    int64_t timeMs = 0;
    LineValues values;

    bool operator==(const LineSample&) const = default;
};

// One stored bit table: entry i holds the bits of tone i.
struct BitTable {
    int64_t timeMs = 0;
    std::vector<uint16_t> bits;

    bool operator==(const BitTable&) const = default;
};

// The 24 values of one set of the value map, in key order; an absent key gives an empty text.
LineValues LineValuesOf(const std::map<std::string, std::string>& map);

// The position of `key` in kStatsKeys, or -1.
constexpr int KeyIndex(std::string_view key) {
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        if (kStatsKeys[i] == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Whether the value at `index` is one of the 22 numeric keys (all but `status` and `mode`).
constexpr bool IsNumericIndex(size_t index) {
    return index >= 2 && index < kStatsKeys.size();
}

// The value as a number when the whole text (blanks around it aside) is a decimal number: an
// optional sign, digits, an optional fraction ("9.8", "-12.5", "1024"); anything else, or a number
// too large or too small for a double, is none.
std::optional<double> LineNumber(std::string_view text);
// The numbers of a sample as its values give them (LineNumber; NaN where none).
SampleNumbers NumbersOf(const LineValues& values);
// A number as the shortest plain decimal that reads back as it ("14000", "9.8", "-1.5").
std::string NumberText(double value);
// The text a numeric value has when only its number is known: NumberText, "" for none.
std::string DefaultValueText(std::optional<double> number);

// The texts of the numeric values that their numbers do not give back ("0.50", "+5", "-0",
// "251(240)"; not "9.8" nor "14000" nor ""), packed for storage: for each, its index in
// kStatsKeys (one byte), its length (LEB128) and its bytes. Empty when there are none.
std::string ValueTexts(const LineValues& values);
// The same from the numbers NumbersOf read from `values`, as the history writer has them at hand.
std::string ValueTexts(const LineValues& values, const SampleNumbers& numbers);
// Sets every numeric value of `values` from `numbers` (DefaultValueText) and then from `texts`
// (ValueTexts); false when `texts` is damaged (what it held up to there is applied).
bool ApplyValueTexts(std::string_view texts, const std::array<std::optional<double>, kStatsKeys.size()>& numbers,
                     LineValues& values);

// The value as a counter total: digits only, at most 2^64 - 1.
std::optional<uint64_t> CounterValue(std::string_view text);

// Whether the sample's line was in showtime (`status` "Connected").
bool IsShowtime(const LineValues& values);

}  // namespace xdsl
