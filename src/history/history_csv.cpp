#include "history/history_csv.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "history/counter_deltas.h"

namespace xdsl {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A decimal number as a spreadsheet reads one: a sign, digits with at most one point, an exponent.
bool IsNumber(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    size_t digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        if (text[at] >= '0' && text[at] <= '9') {
            ++digits;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const size_t exponent = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == exponent) {
            return false;
        }
    }
    return at == text.size();
}

// `utf8` with each C0 control, DEL and C1 control (U+0080 to U+009F, encoded C2 80 to C2 9F) as "?".
std::string PrintableUtf8(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) {
            text += '?';
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
            text += '?';
            ++i;
        } else {
            text += utf8[i];
        }
    }
    return text;
}

}  // namespace

std::string FormatLocalTime(int64_t utcMs, bool milliseconds) {
    // Floor division, so that times before 1970 keep a positive millisecond part.
    int64_t seconds = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    int millis = static_cast<int>(utcMs - seconds * 1000);
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff / 60;
    char text[64];
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    if (milliseconds) {
        std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, millis, sign, offset / 60, offset % 60);
    } else {
        std::snprintf(text, sizeof text, "%s%c%02ld:%02ld", date, sign, offset / 60, offset % 60);
    }
    return text;
}

std::string CsvField(std::string_view utf8, const CsvTextOptions& options) {
    std::string text;
    if (options.printable) {
        text = PrintableUtf8(utf8);
        utf8 = text;
    }
    if (options.guardFormulas && !utf8.empty() &&
        std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos && !IsNumber(utf8)) {
        text = "'" + std::string(utf8);
        utf8 = text;
    }
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(utf8);
    }
    std::string quoted = "\"";
    for (char c : utf8) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string SamplesCsv(std::span<const LineSample> samples, const CsvTextOptions& options) {
    std::string csv = "time";
    for (std::string_view key : kStatsKeys) {
        csv += ',';
        csv += key;
    }
    for (std::string_view key : kCounterKeys) {
        csv += ',';
        csv += key;
        csv += "_delta";
    }
    csv += kLineEnd;
    auto deltas = SampleCounterDeltas(samples);
    for (size_t i = 0; i < samples.size(); ++i) {
        csv += FormatLocalTime(samples[i].timeMs, true);
        for (const std::string& value : samples[i].values) {
            csv += ',';
            csv += CsvField(Latin1ToUtf8(value), options);
        }
        for (const auto& counter : deltas) {
            csv += ',';
            if (counter[i]) {
                csv += std::to_string(*counter[i]);
            }
        }
        csv += kLineEnd;
    }
    return csv;
}

std::string BitsCsv(std::span<const BitTable> tables) {
    size_t tones = 0;
    for (const BitTable& table : tables) {
        tones = std::max(tones, table.bits.size());
    }
    std::string csv = "time";
    for (size_t tone = 1; tone <= tones; ++tone) {
        csv += ",tone_" + std::to_string(tone);
    }
    csv += kLineEnd;
    for (const BitTable& table : tables) {
        csv += FormatLocalTime(table.timeMs, true);
        for (size_t tone = 0; tone < tones; ++tone) {
            csv += ',';
            if (tone < table.bits.size()) {
                csv += std::to_string(table.bits[tone]);
            }
        }
        csv += kLineEnd;
    }
    return csv;
}

}  // namespace xdsl
