// Feeds arbitrary bytes to the bit-allocation parser: entry i of the table must be the number in
// the last column of tone line i, as worked out here a second way, and there are as many entries
// as tone lines before the prompt.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "link/bits_parser.h"

namespace {

constexpr std::string_view kHeader = "Bit Allocation";

// The tone lines: after the header and the two bytes that end its line, each up to "\r\n", tabs
// read as blanks, ending before the first line that holds ">" or at the last "\r\n".
std::vector<std::string> ToneLines(std::string_view input) {
    std::vector<std::string> lines;
    size_t header = input.find(kHeader);
    size_t at = std::min(header + kHeader.size() + 2, input.size());
    for (size_t end = input.find("\r\n", at); end != std::string_view::npos; end = input.find("\r\n", at)) {
        std::string line(input.substr(at, end - at));
        if (line.find('>') != std::string::npos) {
            break;
        }
        for (char& c : line) {
            c = c == '\t' ? ' ' : c;
        }
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// The number in the last column of a line, worked out a second way: the text after the last
// blank, white space skipped, an optional sign ("+" is positive), then the digits up to the first
// other character. Its low 16 bits depend only on the last 16 digits (10^16 is a multiple of
// 65536), so any length is read with 64-bit arithmetic; a minus sign takes it from 65536.
uint16_t ExpectedBits(const std::string& line) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) {
        return 0;  // no second column: nothing read
    }
    std::string_view column = std::string_view(line).substr(space + 1);
    const size_t start = column.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) {
        return 0;
    }
    column.remove_prefix(start);
    bool negative = false;
    if (!column.empty() && (column.front() == '+' || column.front() == '-')) {
        negative = column.front() == '-';
        column.remove_prefix(1);
    }
    std::string_view digits = column.substr(0, std::min(column.find_first_not_of("0123456789"), column.size()));
    if (digits.size() > 16) {
        digits = digits.substr(digits.size() - 16);
    }
    const uint64_t value = digits.empty() ? 0 : std::stoull(std::string(digits)) % 65536;
    return static_cast<uint16_t>(negative ? (65536 - value) % 65536 : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto bits = xdsl::ParseBitsText(input);
    Check(bits.has_value() == (input.find(kHeader) != std::string_view::npos));
    if (!bits) {
        return 0;
    }
    const std::vector<std::string> lines = ToneLines(input);
    Check(bits->size() == lines.size());
    // Every entry, signed, long and junk-ending columns included.
    for (size_t i = 0; i < lines.size(); ++i) {
        Check((*bits)[i] == ExpectedBits(lines[i]));
    }
    return 0;
}
