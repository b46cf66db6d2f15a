// Feeds arbitrary bytes to the way the line history stores a sample's values: the 22 numeric
// texts packed by ValueTexts beside their numbers (as the database gives them back, an integral
// number as an integer) come back whole through ApplyValueTexts, and any bytes taken as packed
// texts are either refused or give texts that lie within them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "history/line_sample.h"

namespace {

// A number as a REAL column of the database returns it: an integral value that an integer holds
// is stored as that integer (so a negative zero returns as zero).
double AsStored(double value) {
    if (value == std::floor(value) && value >= -9.2e18 && value <= 9.2e18) {
        return static_cast<double>(static_cast<int64_t>(value));
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The numeric values: the input cut at each 0x1F.
    xdsl::LineValues values;
    size_t at = 0;
    for (size_t i = 2; i < values.size() && at <= bytes.size(); ++i) {
        size_t end = bytes.find('\x1F', at);
        end = end == std::string_view::npos ? bytes.size() : end;
        values[i] = std::string(bytes.substr(at, end - at));
        at = end + 1;
    }
    std::array<std::optional<double>, xdsl::kStatsKeys.size()> numbers;
    for (size_t i = 2; i < values.size(); ++i) {
        if (std::optional<double> number = xdsl::LineNumber(values[i])) {
            numbers[i] = AsStored(*number);
        }
    }
    xdsl::LineValues back;
    Check(xdsl::ApplyValueTexts(xdsl::ValueTexts(values), numbers, back));
    for (size_t i = 2; i < values.size(); ++i) {
        Check(back[i] == values[i]);
    }

    // The whole input as packed texts, as a damaged row would give them.
    xdsl::LineValues damaged;
    if (xdsl::ApplyValueTexts(bytes, {}, damaged)) {
        size_t total = 0;
        for (size_t i = 2; i < damaged.size(); ++i) {
            total += damaged[i].size();
        }
        Check(total <= bytes.size());
    }
    return 0;
}
