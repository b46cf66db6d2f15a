// The one-line summary of a bit loading under a bit chart: the tones in use, the total bits and
// the capacity they carry, and the change from a reference. Plain text (ASCII but for the middle
// dots, in UTF-8); any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace xdsl {

struct LoadingTotals {
    int64_t tones = 0;  // tones with bits above 0
    int64_t bits = 0;
};
LoadingTotals TotalsOf(std::span<const uint16_t> bits);

// "341 tones · 2,874 bits · 11,496 kbit/s" (bits × 4 kbit/s).
std::string LoadingSummary(const LoadingTotals& totals);
// The change from `reference` to `now`, each figure signed: "+11 tones · -120 bits · -480 kbit/s";
// a figure that did not change reads "0".
std::string LoadingChange(const LoadingTotals& reference, const LoadingTotals& now);

}  // namespace xdsl
