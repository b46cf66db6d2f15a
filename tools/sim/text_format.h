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

// A frame for the log: HexBytes, except that the PPP password of a settings frame (frame bytes 74 to 98, in
// either direction) shows as "**" for each byte, so that the log never holds it.
std::string LoggedFrame(std::span<const std::uint8_t> frame);

// A stored settings record for the log: EscapeText with its password field (record bytes 68 to 92) as '*'.
std::string LoggedSettingsRecord(std::span<const std::uint8_t> record);

// Text on one line: printable ASCII kept, backslash doubled, CR/LF/tab as \r \n \t, other bytes as \xHH.
std::string EscapeText(std::string_view text);

}  // namespace xdsltm::sim
