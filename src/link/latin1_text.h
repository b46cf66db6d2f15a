// Tester text, 8-bit Latin-1 where every byte is the character of the same number, to UTF-8 and
// back, for the history database, CSV files, the command line and the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xdsl {

// No byte is lost: each becomes its character's UTF-8 form.
std::string Latin1ToUtf8(std::string_view latin1);
// Text the program wrote itself: a character above U+00FF (never written) or a broken sequence
// comes back as "?".
std::string Utf8ToLatin1(std::string_view utf8);
// Text from outside (the command line, a password file): nothing for invalid UTF-8 or a character
// above U+00FF.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8);

}  // namespace xdsl
