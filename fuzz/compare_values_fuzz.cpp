// Feeds arbitrary bytes to the comparison of two records: two value texts (the input cut at the
// first two 0x1F bytes) and two `channelbits` values (the rest, cut at a 0x1E). A difference comes
// exactly when both texts are plain decimals, reads back as a number with the decimals of the more
// precise, is never a signed zero and agrees with its verdict; the tone counts add up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compare/record_comparison.h"
#include "fuzz_check.h"
#include "history/line_sample.h"

namespace {

// The input's next piece up to `separator` (all of it when there is none).
std::string_view Next(std::string_view& bytes, char separator) {
    const size_t at = bytes.find(separator);
    const std::string_view piece = bytes.substr(0, at);
    bytes.remove_prefix(at == std::string_view::npos ? bytes.size() : at + 1);
    return piece;
}

size_t Decimals(std::string_view number) {
    const size_t point = number.find('.');
    if (point == std::string_view::npos) {
        return 0;
    }
    size_t end = point + 1;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9') {
        ++end;
    }
    return end - point - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view a = Next(bytes, '\x1F');
    const std::string_view b = Next(bytes, '\x1F');
    const std::string_view bitsA = Next(bytes, '\x1E');
    const std::string_view bitsB = bytes;

    const std::optional<std::string> difference = xdsl::DifferenceText(a, b);
    const bool numbers = xdsl::LineNumber(a).has_value() && xdsl::LineNumber(b).has_value();
    Check(!difference || numbers);
    const xdsl::Verdict verdict = xdsl::JudgeDifference("max_dn", a, b);
    if (difference) {
        Check(xdsl::LineNumber(*difference).has_value());
        Check(Decimals(*difference) == std::max(Decimals(a), Decimals(b)));
        const bool zero = difference->find_first_not_of("-0.") == std::string::npos;
        Check(!zero || difference->front() != '-');
        Check(zero == (verdict == xdsl::Verdict::Unchanged));
        Check(zero || verdict == (difference->front() == '-' ? xdsl::Verdict::Worse : xdsl::Verdict::Better));
    } else {
        Check(verdict == xdsl::Verdict::None);
    }

    const std::vector<uint16_t> tonesA = xdsl::ChannelBitCounts(bitsA);
    const std::vector<uint16_t> tonesB = xdsl::ChannelBitCounts(bitsB);
    const xdsl::ToneCounts counts = xdsl::CountTones(tonesA, tonesB);
    Check(counts.tonesA <= static_cast<int>(tonesA.size()) && counts.tonesB <= static_cast<int>(tonesB.size()));
    Check(counts.lost + counts.gained <= counts.changed);
    Check(counts.changed <= static_cast<int>(std::max(tonesA.size(), tonesB.size())));
    uint64_t sum = 0;
    for (uint16_t tone : tonesA) {
        sum += tone;
    }
    Check(sum == counts.bitsA);
    return 0;
}
