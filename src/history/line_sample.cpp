/*
 * Converts the values between text and numbers so that a sample can be stored as numbers plus a
 * short list of exceptions. NumbersOf reads the numbers, ValueTexts packs the texts those numbers
 * would not reproduce, and ApplyValueTexts rebuilds the texts from both. NumberText is the shared
 * yardstick: packing compares against it and unpacking starts from it, so a change to its format
 * changes what stored samples read back as.
 */
#include "history/line_sample.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace xdsl {
namespace {

// The casts matter: std::isspace is undefined for a negative char, which 8-bit text can hold.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

LineValues LineValuesOf(const std::map<std::string, std::string>& map) {
    return StatsValuesOf(map);
}

std::optional<double> LineNumber(std::string_view text) {
    text = Trimmed(text);
    // Only plain decimals: from_chars alone would also take "inf", "nan" and exponents.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (size_t j = i; j < text.size(); ++j) {
        if (std::isdigit(static_cast<unsigned char>(text[j]))) {
            ++digits;
        } else if (text[j] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Turns away "", "-" and "."; past this check text[0] exists.
    if (digits == 0) {
        return std::nullopt;
    }
    // from_chars takes no leading '+'.
    std::string_view number = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    // from_chars ignores the locale, so the fraction mark is a point everywhere.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::string NumberText(double value) {
    char text[400];  // the longest fixed form of a double fits
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string DefaultValueText(std::optional<double> number) {
    return number ? NumberText(*number) : std::string();
}

SampleNumbers NumbersOf(const LineValues& values) {
    SampleNumbers numbers;
    numbers.fill(NAN);
    for (size_t k = 2; k < kStatsKeys.size(); ++k) {
        numbers[k] = LineNumber(values[k]).value_or(NAN);
    }
    return numbers;
}

std::string ValueTexts(const LineValues& values) {
    return ValueTexts(values, NumbersOf(values));
}

std::string ValueTexts(const LineValues& values, const SampleNumbers& numbers) {
    std::string texts;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!IsNumericIndex(i)) {
            continue;
        }
        const std::string& text = values[i];
        const double number = numbers[i];
        // A negative zero comes back from the database as a plain zero: its text is kept.
        const bool plain =
            std::isnan(number) ? text.empty() : !(number == 0 && std::signbit(number)) && NumberText(number) == text;
        // "9.8" reads as 9.8 and prints as "9.8", so it is skipped; "0.50" prints as "0.5", so its
        // text is packed.
        if (plain) {
            continue;
        }
        texts += static_cast<char>(i);
        // Seven bits a byte, lowest first, the high bit meaning that more follow: length 200 is
        // written as 0xC8, 0x01.
        for (size_t length = text.size();; length >>= 7) {
            texts += static_cast<char>((length & 0x7F) | (length >= 0x80 ? 0x80 : 0));
            if (length < 0x80) {
                break;
            }
        }
        texts += text;
    }
    return texts;
}

bool ApplyValueTexts(std::string_view texts, const std::array<std::optional<double>, kStatsKeys.size()>& numbers,
                     LineValues& values) {
    // Defaults go in first because the packed texts override only some of them; status and mode
    // keep what the caller put there.
    for (size_t i = 0; i < values.size(); ++i) {
        if (IsNumericIndex(i)) {
            values[i] = DefaultValueText(numbers[i]);
        }
    }
    size_t at = 0;
    while (at < texts.size()) {
        auto index = static_cast<unsigned char>(texts[at++]);
        size_t length = 0;
        int shift = 0;
        for (;;) {
            // Shifts 0 to 28 allow five length bytes; a sixth, or a length cut short, counts as
            // damage. 0xC8, 0x01 gives 72 + (1 << 7) = 200.
            if (at >= texts.size() || shift > 28) {
                return false;
            }
            auto byte = static_cast<unsigned char>(texts[at++]);
            length |= static_cast<size_t>(byte & 0x7F) << shift;
            shift += 7;
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        // `at` is at most texts.size() here, so the subtraction cannot wrap, as at + length might.
        if (!IsNumericIndex(index) || length > texts.size() - at) {
            return false;
        }
        values[index] = std::string(texts.substr(at, length));
        at += length;
    }
    return true;
}

std::optional<uint64_t> CounterValue(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A total above the 64-bit range sets `error`; trailing text as in "251(240)" leaves `end`
    // short. Both give none.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsShowtime(const LineValues& values) {
    // An exact comparison: the status is not trimmed, and case counts.
    return values[KeyIndex(kKeyStatus)] == "Connected";
}

}  // namespace xdsl
