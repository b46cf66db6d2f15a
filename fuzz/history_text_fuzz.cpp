// Feeds arbitrary bytes to the line history's text handling: 8-bit text survives UTF-8 and back,
// a number is read only from a plain decimal that a double holds and then has the value the C
// library reads, a counter only from digits, and a field quoted by CsvField unquotes to the text
// it came from.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "history/history_csv.h"
#include "history/line_sample.h"
#include "link/latin1_text.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsPlainDecimal(std::string_view text) {
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    size_t digits = 0;
    size_t points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.') {
            ++points;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

// The text of a field as RFC 4180 reads it back.
std::string Unquoted(const std::string& field) {
    if (field.empty() || field.front() != '"') {
        return field;
    }
    std::string text;
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        text += field[i];
        if (field[i] == '"') {
            Check(field[i + 1] == '"');
            ++i;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = xdsl::Latin1ToUtf8(input);
    Check(xdsl::Utf8ToLatin1(utf8) == input);
    Check(xdsl::Utf8ToLatin1(input).size() <= input.size());

    const std::string_view trimmed = Trimmed(input);
    const std::optional<double> number = xdsl::LineNumber(input);
    if (IsPlainDecimal(trimmed)) {
        errno = 0;
        double value = std::strtod(std::string(trimmed).c_str(), nullptr);
        // A plain decimal is a number unless a double cannot hold it.
        Check(number.has_value() == (errno != ERANGE));
        Check(!number || *number == value);
    } else {
        Check(!number.has_value());
    }
    if (const std::optional<uint64_t> counter = xdsl::CounterValue(input)) {
        Check(trimmed.find_first_not_of("0123456789") == std::string_view::npos);
        std::string_view digits = trimmed.substr(std::min(trimmed.find_first_not_of('0'), trimmed.size() - 1));
        Check(std::to_string(*counter) == digits);
    }

    // Every field with a comma, quote, CR or LF is quoted, and only such a field.
    const std::string field = xdsl::CsvField(utf8);
    Check(Unquoted(field) == utf8);
    const bool special = utf8.find_first_of(",\"\r\n") != std::string::npos;
    Check(special ? field.size() >= 2 && field.front() == '"' && field.back() == '"' : field == utf8);

    // For the terminal: no control character is left, and the field is still quoted as it must be.
    const std::string shown = xdsl::CsvField(utf8, {.printable = true});
    const std::string shownText = Unquoted(shown);
    for (size_t i = 0; i < shownText.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shownText[i]);
        Check(byte >= 0x20 && byte != 0x7F);
        Check(byte != 0xC2 || i + 1 >= shownText.size() || static_cast<unsigned char>(shownText[i + 1]) >= 0xA0 ||
              static_cast<unsigned char>(shownText[i + 1]) < 0x80);
    }
    Check((shownText.find_first_of(",\"") != std::string::npos) == (shown != shownText));
    return 0;
}
