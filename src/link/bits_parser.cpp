#include "link/bits_parser.h"

#include <algorithm>

#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/stats_parser.h"

namespace xdsl {
namespace {

constexpr std::string_view kHeader = "Bit Allocation";
// The tone lines start after the header label and the "\r\n" that ends its line.
constexpr size_t kHeaderSkip = kHeader.size() + 2;

// A decimal integer as the C library reads one (white space, optional sign, digits up to the
// first other character, 0 without digits), kept to its low 16 bits: 65536 gives 0, -1 gives
// 65535. Numbers of any length wrap the same way (modulo 65536) instead of clamping at the range
// of `long`, so the result never depends on the width of `long` and nothing overflows.
uint16_t ReadLow16(std::string_view text) {
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
    }
    return static_cast<uint16_t>(negative ? 0x10000 - value : value);
}

}  // namespace

std::optional<std::vector<uint16_t>> ParseBitsText(std::string_view text) {
    size_t header = text.find(kHeader);
    if (header == std::string_view::npos) {
        return std::nullopt;
    }
    std::string lines(text.substr(std::min(header + kHeaderSkip, text.size())));
    for (char& c : lines) {
        c = c == '\t' ? ' ' : c;  // a plain select, so the loop vectorises
    }
    std::string_view rest = lines;
    std::vector<uint16_t> bits;
    // Text after the last "\r\n" is never read; a line with ">" (the prompt) ends the table.
    for (size_t end = rest.find("\r\n"); end != std::string_view::npos; end = rest.find("\r\n")) {
        std::string_view line = rest.substr(0, end);
        if (line.find('>') != std::string_view::npos) {
            break;
        }
        bits.push_back(ReadLow16(TakeColumn(line, 2)));
        rest.remove_prefix(end + 2);
    }
    return bits;
}

void ParseBitsReply(std::string text) {
    std::optional<std::vector<uint16_t>> bits = ParseBitsText(text);
    if (!bits) {
        return;
    }
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return;
    }
    link->ReplaceBits(std::move(*bits));
    PostBitsRefresh(link->GetDataWindow());
}

}  // namespace xdsl
