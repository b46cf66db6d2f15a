// Feeds arbitrary bytes to the bit-allocation parser and to TakeColumn, and stops on any result
// that could only come from reading past the end of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/bits_parser.h"
#include "link/stats_parser.h"

namespace {

size_t CountLineBreaks(std::string_view text) {
    size_t count = 0;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto bits = xdsl::ParseBitsText(input);
    // A table only after the header, and never more entries than complete lines.
    Check(!bits || input.find("Bit Allocation") != std::string_view::npos);
    Check(!bits || bits->size() <= CountLineBreaks(input));

    const std::string last = xdsl::TakeColumn(input, 2);
    Check(input.find(last) != std::string_view::npos);
    return 0;
}
