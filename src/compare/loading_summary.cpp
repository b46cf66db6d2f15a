/*
 * Reduces a bit loading to two totals and prints them as one line; the plain summary and the
 * signed change share one formatter, which derives the capacity from the bits figure it prints.
 */
#include "compare/loading_summary.h"

#include "compare/record_comparison.h"

namespace xdsl {
namespace {

// A whole number with a comma between each group of three digits, signed when asked.
std::string Grouped(int64_t number, bool sign) {
    // Negating in unsigned arithmetic keeps the lowest int64_t defined, where -number would
    // overflow.
    const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    const std::string digits = std::to_string(magnitude);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in 2874 that is at i = 1, giving
        // 2,874.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    if (number < 0) {
        return "-" + text;
    }
    return sign && number > 0 ? "+" + text : text;
}

std::string Line(int64_t tones, int64_t bits, bool sign) {
    // The cast keeps the product signed, so -120 bits gives -480.
    return Grouped(tones, sign) + " tones \u00b7 " + Grouped(bits, sign) + " bits \u00b7 " +
           Grouped(bits * static_cast<int64_t>(kKbpsPerBit), sign) + " kbit/s";
}

}  // namespace

LoadingTotals TotalsOf(std::span<const uint16_t> bits) {
    LoadingTotals totals;
    for (uint16_t tone : bits) {
        totals.tones += tone > 0;
        totals.bits += tone;
    }
    return totals;
}

std::string LoadingSummary(const LoadingTotals& totals) {
    return Line(totals.tones, totals.bits, false);
}

std::string LoadingChange(const LoadingTotals& reference, const LoadingTotals& now) {
    return Line(now.tones - reference.tones, now.bits - reference.bits, true);
}

}  // namespace xdsl
