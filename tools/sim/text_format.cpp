/*
 * Builds the printable text for the log: formatted entries, hex dumps and escaped strings. The two
 * Logged functions cover the password with asterisks and share one position for it, counted from
 * the start of the frame.
 */
#include "text_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "device_frame.h"

namespace xdsltm::sim {
namespace {

// Must agree with the settings layout in tester.cpp: less the frame header this is the password's
// offset in the record, and the width is the same 25 bytes.
constexpr std::size_t kPasswordFrameOffset = 74;
constexpr std::size_t kPasswordWidth = 25;

}  // namespace

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures and uses up the copied argument list, leaving args for the
    // second. A failed or empty format gives an empty string.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<std::size_t>(needed) : 0U, '\0');
    if (needed > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string LoggedFrame(std::span<const std::uint8_t> frame) {
    std::string text = HexBytes(frame);
    // The size test comes first, so the type byte is read only in frames long enough to reach the
    // password.
    if (frame.size() <= kPasswordFrameOffset || frame[2] != kTypeSettings) {
        return text;
    }
    // Each byte is two digits and a separator in the hex text.
    const std::size_t end = std::min(frame.size(), kPasswordFrameOffset + kPasswordWidth);
    for (std::size_t i = kPasswordFrameOffset; i < end; ++i) {
        text.replace(i * 3, 2, "**");
    }
    return text;
}

std::string LoggedSettingsRecord(std::span<const std::uint8_t> record) {
    std::string text(record.begin(), record.end());
    const std::size_t start = kPasswordFrameOffset - kFrameHeaderSize;
    if (text.size() > start) {
        const std::size_t width = std::min(kPasswordWidth, text.size() - start);
        text.replace(start, width, width, '*');
    }
    // Masking has to precede escaping, which shifts positions: a zero byte grows to the four
    // characters \x00.
    return EscapeText(text);
}

std::string EscapeText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps a received "\n" typed as two characters distinct from a
        // real line break.
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (byte >= 0x20 && byte < 0x7F) {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0x0F];
        }
    }
    return escaped;
}

}  // namespace xdsltm::sim
