/*
 * Splits a line of a profile file into a header or a key with its value offset, and compares names
 * in a lower-case, trimmed form. Trimmed names are views into the caller's text, which must
 * outlive them.
 */
#include "records/profile_syntax.h"

namespace xdsl {
namespace {

// Changes only A to Z, whatever the locale; bytes of other characters pass unchanged.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view TrimProfileBlanks(std::string_view text) {
    while (!text.empty() && IsProfileBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsProfileBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameProfileName(std::string_view a, std::string_view b) {
    a = TrimProfileBlanks(a);
    b = TrimProfileBlanks(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string NormalProfileName(std::string_view name) {
    std::string normal(TrimProfileBlanks(name));
    for (char& c : normal) {
        c = LowerAscii(c);
    }
    return normal;
}

ProfileLine ParseProfileLine(std::string_view line) {
    ProfileLine parsed;
    size_t first = 0;
    while (first < line.size() && IsProfileBlank(line[first])) {
        ++first;
    }
    if (first < line.size() && line[first] == '[') {
        size_t close = line.find(']', first + 1);
        if (close != std::string_view::npos) {
            parsed.kind = ProfileLine::Header;
            parsed.name = TrimProfileBlanks(line.substr(first + 1, close - first - 1));
        }
        // A "[" with no "]" after it leaves the line Other even if it holds "=": "[a=1" is no key.
        return parsed;
    }
    size_t equals = line.find('=', first);
    if (equals != std::string_view::npos) {
        parsed.kind = ProfileLine::Key;
        parsed.name = TrimProfileBlanks(line.substr(first, equals - first));
        // In " a = b" the "=" is at 3, so valueStart is 4 and the value still has its leading
        // blank.
        parsed.valueStart = equals + 1;
    }
    return parsed;
}

std::string CutToBuffer(std::string_view value, size_t bufferSize) {
    // Without this test bufferSize - 1 would wrap round and cut nothing.
    if (bufferSize == 0) {
        return {};
    }
    return std::string(value.substr(0, bufferSize - 1));
}

}  // namespace xdsl
