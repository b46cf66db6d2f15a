/*
 * Converts Latin-1 bytes to printable UTF-8, one byte at a time.
 */
#include "terminal_text.h"

namespace xdsl::cli {

std::string TerminalText(std::string_view latin1) {
    std::string text;
    text.reserve(latin1.size());
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            text += '?';
        } else if (byte < 0x80) {
            text += c;
        } else {
            // Bytes from 0xA0 up become two: 0xE9 gives 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace xdsl::cli
