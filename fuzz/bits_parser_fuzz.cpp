// Feeds arbitrary bytes to the bit-allocation parser: entry i of the table must be the last
// column of tone line i, and there are as many entries as tone lines before the prompt.
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The last column of a line when it is a plain number below 65536 (other texts are read by the C
// library's rules and only counted).
std::optional<uint16_t> PlainLastColumn(const std::string& line) {
    size_t space = line.rfind(' ');
    if (space == std::string::npos) {
        return 0;  // no second column: nothing read
    }
    std::string_view column = std::string_view(line).substr(space + 1);
    if (column.empty()) {
        return 0;
    }
    if (column.size() > 4 || column.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(std::stoi(std::string(column)));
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
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto expected = PlainLastColumn(lines[i])) {
            Check((*bits)[i] == *expected);
        }
    }
    return 0;
}
