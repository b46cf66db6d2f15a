#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace xdsltm::sim {

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bytes as upper-case hex pairs separated by single spaces ("7E 10 01").
std::string HexBytes(std::span<const std::uint8_t> bytes);

// Text on one line: printable ASCII kept, backslash doubled, CR/LF/tab as \r \n \t, other bytes as \xHH.
std::string EscapeText(std::string_view text);

}  // namespace xdsltm::sim
