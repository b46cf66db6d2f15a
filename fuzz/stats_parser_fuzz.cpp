// Feeds arbitrary bytes to the statistics parser and to its two cutting helpers, and stops on any
// result that could only come from reading outside the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/stats_parser.h"

namespace {

bool IsTrimmed(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    return text.empty() || (kWhiteSpace.find(text.front()) == std::string_view::npos &&
                            kWhiteSpace.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    xdsl::StatsParseResult result = xdsl::ParseStatsText(std::string(input));
    Check(result.outcome == xdsl::StatsParseResult::Replaced || result.values.empty());
    for (const auto& [key, value] : result.values) {
        Check(value.size() <= size && IsTrimmed(value));
    }

    // The first two bytes give the lengths of the two labels that follow them; the rest is the text.
    if (size < 2) {
        return 0;
    }
    std::string_view rest = input.substr(2);
    const size_t firstLength = std::min<size_t>(data[0] % 16, rest.size());
    const std::string_view first = rest.substr(0, firstLength);
    rest.remove_prefix(firstLength);
    const size_t secondLength = std::min<size_t>(data[1] % 16, rest.size());
    const std::string_view second = rest.substr(0, secondLength);
    rest.remove_prefix(secondLength);

    const std::string original(rest);
    std::string text = original;
    const std::string value = xdsl::TextBetween(text, first, second);
    // The text only ever loses a prefix, and the value is a trimmed piece of the original.
    Check(text.size() <= original.size() && original.ends_with(text));
    Check(IsTrimmed(value) && original.find(value) != std::string::npos);
    Check(text.size() == original.size() || text.starts_with(first));

    for (int selector = 0; selector <= 3; ++selector) {
        const std::string column = xdsl::TakeColumn(original, selector);
        Check(IsTrimmed(column) && original.find(column) != std::string::npos);
    }
    return 0;
}
