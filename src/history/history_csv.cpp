/*
 * Formats stored samples and bit tables as CSV text. Both kinds have two routes to the same rows:
 * one call for a whole list, or a header followed by one row at a time. Sample rows share
 * AppendValues and differ in where the deltas come from: SamplesCsv computes them for the whole
 * list beforehand, while CSamplesCsvRows keeps the last total of each counter between calls, so
 * its samples must come in time order. The samples' texts pass through CsvField, where the options
 * and the quoting apply.
 */
#include "history/history_csv.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "history/counter_deltas.h"
#include "link/latin1_text.h"

namespace xdsl {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Position is the link to the keys: the first 24 labels follow kStatsKeys, the last six
// kCounterKeys, so a new key needs its label at the same place. One label too few still compiles
// and leaves an empty string at the end.
constexpr std::array<std::string_view, kStatsKeys.size() + kCounterKeys.size()> kLabels = {
    "Status",
    "Standard",
    "Interleaved rate up (kbps)",
    "Interleaved rate down (kbps)",
    "Fast rate up (kbps)",
    "Fast rate down (kbps)",
    "Attainable rate up (kbps)",
    "Attainable rate down (kbps)",
    "Attenuation up (dB)",
    "Attenuation down (dB)",
    "Margin up (dB)",
    "Margin down (dB)",
    "Output power up (dBm)",
    "Output power down (dBm)",
    "INP up",
    "INP down",
    "HEC up",
    "HEC down",
    "OCD up",
    "OCD down",
    "LCD up",
    "LCD down",
    "Delay up (ms)",
    "Delay down (ms)",
    "HEC up per poll",
    "HEC down per poll",
    "OCD up per poll",
    "OCD down per poll",
    "LCD up per poll",
    "LCD down per poll",
};

// The time and the 24 values of one row, without the deltas.
void AppendValues(const LineSample& sample, const CsvTextOptions& options, std::string& csv) {
    csv += FormatLocalTime(sample.timeMs, true);
    for (const std::string& value : sample.values) {
        csv += ',';
        csv += CsvField(Latin1ToUtf8(value), options);
    }
}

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
    // A sign or a point alone is no number, so "-" falls under the formula guard.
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
    // The whole text has to be used up: "-5.5" passes, "-5 dB" stops at the space and does not.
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
            // One character gives one mark: C2 85 becomes a single "?", so its second byte is
            // skipped. C2 A0 is past the range and stays.
            text += '?';
            ++i;
        } else {
            text += utf8[i];
        }
    }
    return text;
}

}  // namespace

std::span<const std::string_view> CsvLabels() {
    return kLabels;
}

std::string SamplesCsvHeader(CsvHeader header) {
    std::string csv = header == CsvHeader::Labels ? "Time" : "time";
    for (size_t i = 0; i < kStatsKeys.size() + kCounterKeys.size(); ++i) {
        csv += ',';
        if (header == CsvHeader::Labels) {
            csv += CsvField(kLabels[i]);
        } else if (i < kStatsKeys.size()) {
            csv += kStatsKeys[i];
        } else {
            // Index 24 is the first delta: 24 - 24 = 0 gives "hec_up_delta".
            csv += kCounterKeys[i - kStatsKeys.size()];
            csv += "_delta";
        }
    }
    csv += kLineEnd;
    return csv;
}

void CSamplesCsvRows::Append(const LineSample& sample, std::string& csv) {
    AppendValues(sample, m_options, csv);
    // As CounterDeltas: a known total gives the increase over the last known one, and becomes the
    // baseline; one below it (a resync, a wrap) gives none.
    for (size_t k = 0; k < kCounterKeys.size(); ++k) {
        // Written before the total is looked at, so that a row without a delta keeps its column.
        csv += ',';
        std::optional<uint64_t> total = CounterValue(sample.values[static_cast<size_t>(KeyIndex(kCounterKeys[k]))]);
        if (!total) {
            continue;
        }
        if (m_baselines[k] && *total >= *m_baselines[k]) {
            csv += std::to_string(*total - *m_baselines[k]);
        }
        m_baselines[k] = total;
    }
    csv += kLineEnd;
}

std::string FormatLocalTime(int64_t utcMs, bool milliseconds) {
    // Floor division, so that times before 1970 keep a positive millisecond part.
    int64_t seconds = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    // For -1 ms the seconds are -((1 + 999) / 1000) = -1, and -1 + 1000 leaves 999 ms.
    int millis = static_cast<int>(utcMs - seconds * 1000);
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff / 60;
    char text[64];
    char sign = offset < 0 ? '-' : '+';
    // The sign is taken first, since / and % of a negative number give negative parts: -210
    // minutes has to print as -03:30.
    offset = offset < 0 ? -offset : offset;
    if (milliseconds) {
        std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, millis, sign, offset / 60, offset % 60);
    } else {
        std::snprintf(text, sizeof text, "%s%c%02ld:%02ld", date, sign, offset / 60, offset % 60);
    }
    return text;
}

// The order of steps matters: control characters are replaced first, the formula guard then looks
// at the new first character, and quoting comes last, so that it sees the final text. With the
// guard on, =a,b becomes "'=a,b".
std::string CsvField(std::string_view utf8, const CsvTextOptions& options) {
    std::string text;
    if (options.printable) {
        text = PrintableUtf8(utf8);
        utf8 = text;
    }
    if (options.guardFormulas && !utf8.empty() &&
        std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos && !IsNumber(utf8)) {
        // `utf8` may be a view of `text`: the right side is built in full before it replaces what
        // the view points to.
        text = "'" + std::string(utf8);
        utf8 = text;
    }
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(utf8);
    }
    std::string quoted = "\"";
    // A quote is written twice: a"b becomes "a""b".
    for (char c : utf8) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string SamplesCsv(std::span<const LineSample> samples, CsvHeader header, const CsvTextOptions& options) {
    std::string csv = SamplesCsvHeader(header);
    // One vector per counter, each as long as `samples`, so a row takes element i from all six.
    auto deltas = SampleCounterDeltas(samples);
    for (size_t i = 0; i < samples.size(); ++i) {
        AppendValues(samples[i], options, csv);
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
    std::string csv = BitsCsvHeader(tones);
    for (const BitTable& table : tables) {
        AppendBitsCsvRow(table, tones, csv);
    }
    return csv;
}

std::string BitsCsvHeader(size_t tones) {
    std::string csv = "time";
    for (size_t tone = 1; tone <= tones; ++tone) {
        csv += ",tone_" + std::to_string(tone);
    }
    csv += kLineEnd;
    return csv;
}

void AppendBitsCsvRow(const BitTable& table, size_t tones, std::string& csv) {
    csv += FormatLocalTime(table.timeMs, true);
    for (size_t tone = 0; tone < tones; ++tone) {
        csv += ',';
        // A shorter table still gets its commas: bits 1 and 2 in a table of 4 tones end the row
        // with ",1,2,,".
        if (tone < table.bits.size()) {
            csv += std::to_string(table.bits[tone]);
        }
    }
    csv += kLineEnd;
}

}  // namespace xdsl
