/*
 * Converts between one-byte Latin-1 and UTF-8 by moving bits, since U+0080 to U+00FF take exactly
 * two bytes in UTF-8, led by C2 or C3. Of the two ways back, one puts a question mark for what
 * does not fit and carries on, the other gives up at the first such byte.
 */
#include "link/latin1_text.h"

#include <algorithm>

namespace xdsl {

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (char c : latin1) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // E9 becomes C3 A9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            latin1 += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length of the sequence from its lead byte; a stray continuation byte counts as one.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
            latin1 += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        } else {
            latin1 += '?';
        }
        // Skips the whole sequence, so a three-byte character yields a single question mark; the
        // minimum stops at the end of the text when the sequence is cut short.
        i += std::min(length, utf8.size() - i);
    }
    return latin1;
}

std::optional<std::string> Latin1FromUtf8(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            latin1 += static_cast<char>(lead);
            continue;
        }
        // Above U+007F only U+0080 to U+00FF fit: the two-byte forms C2 xx and C3 xx.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) {
            // Also reached for C0 and C1, for a stray continuation byte and for a lead byte that
            // ends the text.
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        latin1 += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    }
    return latin1;
}

}  // namespace xdsl
