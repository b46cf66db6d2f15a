/*
 * Compares two records value by value and tone by tone. CompareRecords pairs the readers' physical
 * page texts, derives a difference text and a verdict from each pair, then expands both channel
 * bit strings into per-tone lists for CountTones. The verdict is read from the rounded difference
 * text, not from the doubles, so the two agree when shown together. Labels are built separately,
 * from a key's prefix and suffix.
 */
#include "compare/record_comparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "history/line_sample.h"
#include "records/record_reader.h"

namespace xdsl {
namespace {

enum class Better { Up, Down, NotJudged };

// Matching by prefix lets one entry cover both directions of a quantity. A key in neither list,
// such as status or one starting with power_, falls through to NotJudged.
Better BetterWay(std::string_view key) {
    auto startsWith = [key](std::string_view prefix) { return key.substr(0, prefix.size()) == prefix; };
    for (std::string_view up : {"jiaozhi_", "kuaisu_", "max_", "zaosheng_"}) {
        if (startsWith(up)) {
            return Better::Up;
        }
    }
    for (std::string_view down : {"shuaijian_", "hec_", "ocd_", "lcd_", "delay_"}) {
        if (startsWith(down)) {
            return Better::Down;
        }
    }
    return Better::NotJudged;
}

// The digits after the point of a plain decimal, blanks around it aside.
int Decimals(std::string_view number) {
    const size_t point = number.find('.');
    if (point == std::string_view::npos) {
        return 0;
    }
    int decimals = 0;
    // Stops at the first non-digit, so a trailing blank adds nothing: "12.50 " gives 2.
    for (size_t i = point + 1; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        ++decimals;
    }
    return decimals;
}

}  // namespace

std::optional<std::string> DifferenceText(std::string_view a, std::string_view b) {
    const std::optional<double> numberA = LineNumber(a);
    const std::optional<double> numberB = LineNumber(b);
    if (!numberA || !numberB) {
        return std::nullopt;
    }
    const double difference = *numberB - *numberA;
    // Subtracting two huge finite values can overflow to infinity, which has no decimal text.
    if (!std::isfinite(difference)) {
        return std::nullopt;
    }
    // The finer input sets the precision: "7.5" to "8.25" gives "0.75", and binary noise beyond
    // those digits is rounded away.
    const int decimals = std::max(Decimals(a), Decimals(b));
    // Room for the integer digits of any double, the sign, the point and the decimals.
    std::string result(static_cast<size_t>(decimals) + 320, '\0');
    auto [end, error] =
        std::to_chars(result.data(), result.data() + result.size(), difference, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return std::nullopt;
    }
    // to_chars writes no terminator and returns the end of its text, so the buffer is cut there.
    result.resize(static_cast<size_t>(end - result.data()));
    // A difference that rounds to zero reads as zero, whichever side it came from.
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) {
        // "-0.0" becomes "0.0", so JudgeDifference can take a leading minus as a real drop.
        result.erase(0, 1);
    }
    return result;
}

Verdict JudgeDifference(std::string_view key, std::string_view a, std::string_view b) {
    const Better way = BetterWay(key);
    const std::optional<std::string> difference = DifferenceText(a, b);
    if (way == Better::NotJudged || !difference) {
        return Verdict::None;
    }
    if (difference->find_first_not_of("0.") == std::string::npos) {
        return Verdict::Unchanged;
    }
    const bool up = difference->front() != '-';
    // Better when the move matches the wanted direction: shuaijian_ values from 30.5 to 28.0 give
    // "-2.5", so up is false, the wanted way is Down, and the verdict is Better.
    return up == (way == Better::Up) ? Verdict::Better : Verdict::Worse;
}

std::vector<uint16_t> ChannelBitCounts(std::string_view channelBits) {
    std::vector<uint16_t> bits;
    for (const ChannelToken& token : SplitChannelBits(channelBits)) {
        bits.push_back(token.bits);
    }
    return bits;
}

ToneCounts CountTones(std::span<const uint16_t> a, std::span<const uint16_t> b) {
    ToneCounts counts;
    const size_t tones = std::max(a.size(), b.size());
    for (size_t i = 0; i < tones; ++i) {
        // The shorter list reads as 0 past its end, so a nonzero third tone in b against a
        // two-tone a counts as changed and gained.
        const uint16_t bitsA = i < a.size() ? a[i] : 0;
        const uint16_t bitsB = i < b.size() ? b[i] : 0;
        counts.tonesA += bitsA > 0;
        counts.tonesB += bitsB > 0;
        counts.bitsA += bitsA;
        counts.bitsB += bitsB;
        counts.changed += bitsA != bitsB;
        // Lost and gained tones are also in changed; a tone going from 5 to 3 bits is only
        // changed.
        counts.lost += bitsA > 0 && bitsB == 0;
        counts.gained += bitsA == 0 && bitsB > 0;
    }
    return counts;
}

RecordComparison CompareRecords(const CRecordReader& a, const CRecordReader& b) {
    RecordComparison comparison;
    const auto textsA = a.PhysicalPageTexts();
    const auto textsB = b.PhysicalPageTexts();
    // Texts and keys are matched by position, so PhysicalPageTexts must keep the order of
    // kRecordKeys.
    for (size_t i = 0; i < comparison.values.size(); ++i) {
        ValueComparison& value = comparison.values[i];
        value.key = kRecordKeys[i];
        value.a = textsA[i];
        value.b = textsB[i];
        value.difference = DifferenceText(value.a, value.b);
        value.verdict = JudgeDifference(value.key, value.a, value.b);
    }
    comparison.bitsA = ChannelBitCounts(a.ChannelPageBits());
    comparison.bitsB = ChannelBitCounts(b.ChannelPageBits());
    comparison.tones = CountTones(comparison.bitsA, comparison.bitsB);
    return comparison;
}

std::string QuantityLabel(const ReportLabels& labels, std::string_view key) {
    if (key == "status") {
        return labels.state;
    }
    if (key == "mode") {
        return labels.standard;
    }
    struct Quantity {
        std::string_view prefix;
        const std::string ReportLabels::*label;  // nullptr: the fixed text
        const char* fixed;
    };
    // Each row sets either label or fixed. A member pointer is resolved against the labels passed
    // in, so the table itself can stay constant.
    static constexpr Quantity kQuantities[] = {
        {"jiaozhi_", &ReportLabels::interRate, nullptr},
        {"kuaisu_", &ReportLabels::fastRate, nullptr},
        {"max_", &ReportLabels::maxRate, nullptr},
        {"shuaijian_", &ReportLabels::atten, nullptr},
        {"zaosheng_", &ReportLabels::noiseMargin, nullptr},
        {"power_", &ReportLabels::output, nullptr},
        {"inp_", nullptr, "INP"},
        {"hec_", nullptr, "HEC"},
        {"ocd_", nullptr, "OCD"},
        {"lcd_", nullptr, "LCD"},
        {"delay_", nullptr, "DELAY"},
    };
    for (const Quantity& quantity : kQuantities) {
        if (key.substr(0, quantity.prefix.size()) == quantity.prefix) {
            return quantity.label ? labels.*quantity.label : std::string(quantity.fixed);
        }
    }
    return std::string(key);
}

std::string ValueLabel(const ReportLabels& labels, std::string_view key) {
    const std::string quantity = QuantityLabel(labels, key);
    if (key.ends_with("_up")) {
        return quantity + " " + labels.up;
    }
    // A key with neither suffix, such as status, keeps the bare quantity.
    return key.ends_with("_dn") ? quantity + " " + labels.down : quantity;
}

std::string RecordName(std::string_view path, int number) {
    const size_t slash = path.find_last_of('/');
    // A path ending in a slash leaves an empty name.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name) + " \u00b7 No." + std::to_string(number);
}

}  // namespace xdsl
