// The line rules of a profile file, shared by the in-memory profile and the section scanner so
// that both read a file alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xdsl {

// Blanks around section names, key names and values: space and tab.
inline bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimProfileBlanks(std::string_view text);

// Names compared ignoring ASCII case and the blanks around them.
bool SameProfileName(std::string_view a, std::string_view b);
// The lower-case, trimmed form that SameProfileName compares.
std::string NormalProfileName(std::string_view name);

// One line without its line end. A header is a line whose first non-blank byte is "[" and that
// holds a "]" after it; its name is the text between them. Any other line holding "=" is a key
// line: the name before the first "=", the value after it. Everything else is kept but not read.
struct ProfileLine {
    enum Kind { Other, Header, Key };
    Kind kind = Other;
    std::string_view name;  // trimmed
    size_t valueStart = 0;  // key lines: offset of the byte after the first "="
};
ProfileLine ParseProfileLine(std::string_view line);

// A value as a reader with a buffer of `bufferSize` bytes gets it: at most bufferSize - 1 bytes.
std::string CutToBuffer(std::string_view value, size_t bufferSize);

}  // namespace xdsl
