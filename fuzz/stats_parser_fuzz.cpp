// Feeds arbitrary bytes to the statistics parser and to its two cutting helpers. Every value must
// be one of the fixed texts or a piece of the input standing where its labels put it: a column
// that starts or ends one character off, or comes from the wrong column, stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/stats_parser.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

bool IsWhiteSpace(char c) {
    return kWhiteSpace.find(c) != std::string_view::npos;
}

bool IsTrimmed(std::string_view text) {
    return text.empty() || (!IsWhiteSpace(text.front()) && !IsWhiteSpace(text.back()));
}

// The reply as the parser reads a showtime block: tabs as blanks, each "\r\n" removed in one pass.
std::string Normalised(std::string_view input) {
    std::string text;
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += input[i] == '\t' ? ' ' : input[i];
    }
    return text;
}

size_t SkipWhiteSpace(std::string_view text, size_t at) {
    while (at < text.size() && IsWhiteSpace(text[at])) {
        ++at;
    }
    return at;
}

// Some `label`, white space, then `value`, then white space or the end: the first column.
bool StartsAfter(std::string_view text, std::string_view label, std::string_view value) {
    for (size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
        size_t start = SkipWhiteSpace(text, at + label.size());
        size_t end = start + value.size();
        if (text.substr(start, value.size()) == value && (end == text.size() || IsWhiteSpace(text[end]))) {
            return true;
        }
    }
    return false;
}

// White space, then `value`, then white space, then some `label`: the last column.
bool EndsBefore(std::string_view text, std::string_view value, std::string_view label) {
    for (size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
        size_t end = at;
        while (end > 0 && IsWhiteSpace(text[end - 1])) {
            --end;
        }
        if (end >= value.size() + 1 && text.substr(end - value.size(), value.size()) == value &&
            IsWhiteSpace(text[end - value.size() - 1])) {
            return true;
        }
    }
    return false;
}

// Some `first`, white space, the whole `value`, white space, then `second`.
bool StandsBetween(std::string_view text, std::string_view first, std::string_view value, std::string_view second) {
    for (size_t at = text.find(first); at != std::string_view::npos; at = text.find(first, at + 1)) {
        size_t start = SkipWhiteSpace(text, at + first.size());
        if (text.substr(start, value.size()) == value &&
            text.substr(SkipWhiteSpace(text, start + value.size()), second.size()) == second) {
            return true;
        }
    }
    return false;
}

struct Pair {
    const char* dn;
    const char* up;
    std::string_view first;
    std::string_view second;
};

constexpr Pair kPairs[] = {
    {"zaosheng_dn", "zaosheng_up", "SNR (dB):", "Attn(dB):"},
    {"shuaijian_dn", "shuaijian_up", "Attn(dB):", "Pwr(dBm):"},
    {"power_dn", "power_up", "Pwr(dBm):", "Max(Kbps):"},
    {"max_dn", "max_up", "Max(Kbps):", "Rate (Kbps):"},
    {"kuaisu_dn", "kuaisu_up", "Rate (Kbps):", "G.dmt framing"},
    {"jiaozhi_dn", "jiaozhi_up", "Rate (Kbps):", "G.dmt framing"},
    {"hec_dn", "hec_up", "HEC:", "OCD:"},
    {"ocd_dn", "ocd_up", "OCD:", "LCD:"},
    {"lcd_dn", "lcd_up", "LCD:", "Total Cells:"},
    {"inp_dn", "inp_up", "INP:", "PER:"},
    {"delay_dn", "delay_up", "delay:", "OR:"},
};

// The channel the reply names, found a second way: true for "Fast" between its only "Channel:"
// and the "Trellis:" after it, false for any other text there; nothing when the reply does not
// hold exactly one "Mode:", "Channel:" and "Trellis:" in that order.
std::optional<bool> NamedFast(std::string_view text) {
    auto only = [&](std::string_view label) {
        const size_t at = text.find(label);
        return at != std::string_view::npos && text.find(label, at + 1) == std::string_view::npos
                   ? at
                   : std::string_view::npos;
    };
    const size_t mode = only("Mode:");
    const size_t channel = only("Channel:");
    const size_t trellis = only("Trellis:");
    if (mode == std::string_view::npos || channel == std::string_view::npos || trellis == std::string_view::npos ||
        !(mode + 5 <= channel && channel + 8 <= trellis)) {
        return std::nullopt;
    }
    const std::string_view between = text.substr(channel + 8, trellis - channel - 8);
    if (between.find_first_not_of(kWhiteSpace) == std::string_view::npos) {
        return std::nullopt;  // no channel named: no rate read
    }
    return between.find("Fast") != std::string_view::npos;
}

void CheckValues(std::string_view input, const xdsl::StatsParseResult& result) {
    Check(result.outcome == xdsl::StatsParseResult::Replaced || result.values.empty());
    if (result.values.empty()) {
        return;
    }
    auto value = [&](const char* key) -> std::string_view {
        auto it = result.values.find(key);
        return it == result.values.end() ? std::string_view() : std::string_view(it->second);
    };
    const std::string text = Normalised(input);
    for (const auto& [key, v] : result.values) {
        Check(IsTrimmed(v));
    }
    const std::string_view status = value("status");
    Check(status == "linking" || status == "Connected");
    if (status == "linking") {
        // The idle set: every value fixed.
        for (const auto& [key, v] : result.values) {
            Check(v == (key == "status" ? "linking" : key == "mode" ? "-" : "0"));
        }
        return;
    }
    const std::string_view mode = value("mode");
    Check(mode.empty() || StandsBetween(text, "Mode:", mode, "Channel:"));
    for (const Pair& pair : kPairs) {
        const std::string_view dn = value(pair.dn);
        const std::string_view up = value(pair.up);
        Check(dn.empty() || dn == "0" || StartsAfter(text, pair.first, dn));
        Check(up.empty() || up == "0" || EndsBefore(text, up, pair.second));
    }
    // The rates go under the keys of the channel the reply names; the other path's keys carry none.
    if (const std::optional<bool> fast = NamedFast(text)) {
        for (const char* key : *fast ? std::initializer_list<const char*>{"jiaozhi_dn", "jiaozhi_up"}
                                     : std::initializer_list<const char*>{"kuaisu_dn", "kuaisu_up"}) {
            Check(value(key).empty() || value(key) == "0");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckValues(input, xdsl::ParseStatsText(std::string(input)));

    // The first two bytes give the lengths of the two labels that follow them; the rest is the text.
    if (size < 2) {
        return 0;
    }
    std::string_view rest = input.substr(2);
    const size_t firstLength = std::min<size_t>(data[0] % 16, rest.size());
    const std::string_view first = rest.substr(0, firstLength);
    rest.remove_prefix(firstLength);
    const size_t secondLength = std::min<size_t>(data[1] % 16, rest.size());
    const std::string_view second = rest.substr(0, secondLength);
    rest.remove_prefix(secondLength);

    const std::string original(rest);
    std::string text = original;
    const std::string value = xdsl::TextBetween(text, first, second);
    // The text only ever loses a prefix, and the value is a trimmed piece of the original.
    Check(text.size() <= original.size() && original.ends_with(text));
    Check(IsTrimmed(value) && original.find(value) != std::string::npos);
    Check(text.size() == original.size() || text.starts_with(first));

    for (int selector = 0; selector <= 3; ++selector) {
        const std::string column = xdsl::TakeColumn(original, selector);
        Check(IsTrimmed(column) && original.find(column) != std::string::npos);
        // Column 1 ends at the first blank, column 2 starts after the last one.
        if (selector == 1 && !column.empty()) {
            Check(original.find(' ') >= original.find(column) + column.size());
        }
        if (selector == 2 && !column.empty()) {
            Check(original.rfind(column) > original.rfind(' '));
        }
    }
    return 0;
}
