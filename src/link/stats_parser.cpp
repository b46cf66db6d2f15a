#include "link/stats_parser.h"

#include <algorithm>
#include <array>

#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/stats_keys.h"

namespace xdsl {
namespace {

// White space as the C library's isspace sees it in the "C" locale.
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// TextBetween on a view: `text` is the current search start and moves to the first label on
// success. The value is a view into the same buffer, so nothing is copied or erased.
std::string_view Cut(std::string_view& text, std::string_view first, std::string_view second) {
    size_t a = text.find(first);
    size_t b = text.find(second);
    if (a == std::string_view::npos || b == std::string_view::npos || b <= a) {
        return {};
    }
    size_t valueStart = a + first.size();
    // A second label that starts inside the first one leaves no text between them.
    std::string_view value = b > valueStart ? Trim(text.substr(valueStart, b - valueStart)) : std::string_view();
    text.remove_prefix(a);
    return value;
}

std::string_view Column(std::string_view value, int selector) {
    size_t space = selector == 1 ? value.find(' ') : selector == 2 ? value.rfind(' ') : std::string_view::npos;
    if (space == std::string_view::npos) {
        return {};
    }
    return Trim(selector == 1 ? value.substr(0, space) : value.substr(space + 1));
}

// Removes every "\r\n" in one left-to-right pass, in place: "\r\r\n\n" becomes "\r\n". Each
// piece between two line breaks moves left once.
void RemoveLineBreaks(std::string& text) {
    size_t out = text.find("\r\n");
    if (out == std::string::npos) {
        return;
    }
    for (size_t in = out + 2;;) {
        size_t next = text.find("\r\n", in);
        size_t end = next == std::string::npos ? text.size() : next;
        std::copy(text.begin() + static_cast<ptrdiff_t>(in), text.begin() + static_cast<ptrdiff_t>(end),
                  text.begin() + static_cast<ptrdiff_t>(out));
        out += end - in;
        if (next == std::string::npos) {
            break;
        }
        in = next + 2;
    }
    text.resize(out);
}

// The keys of the value map in the map's own (sorted) order, so that the finished map is built by
// appending at its end instead of searching for every key.
constexpr std::array<std::string_view, 24> kSortedKeys = {
    "delay_dn",  "delay_up",  "hec_dn",   "hec_up",       "inp_dn",       "inp_up", "jiaozhi_dn",  "jiaozhi_up",
    "kuaisu_dn", "kuaisu_up", "lcd_dn",   "lcd_up",       "max_dn",       "max_up", "mode",        "ocd_dn",
    "ocd_up",    "power_dn",  "power_up", "shuaijian_dn", "shuaijian_up", "status", "zaosheng_dn", "zaosheng_up",
};
static_assert(std::is_sorted(kSortedKeys.begin(), kSortedKeys.end()));
static_assert(std::is_permutation(kSortedKeys.begin(), kSortedKeys.end(), kStatsKeys.begin(), kStatsKeys.end()));

using Key = size_t;
constexpr size_t kKeyCount = kSortedKeys.size();

// Position of a key in kSortedKeys; an unknown key does not compile.
consteval Key KeyOf(std::string_view key) {
    for (Key i = 0; i < kKeyCount; ++i) {
        if (kSortedKeys[i] == key) {
            return i;
        }
    }
    throw "unknown value key";
}

// The values of one reply while it is parsed: views into the reply text (or literals), copied
// into a map once at the end. Unset keys stay out of the map.
class ValueSet {
  public:
    void Set(Key key, std::string_view value) {
        m_values[key] = value;
        m_set[key] = true;
    }
    std::map<std::string, std::string> Build() const {
        std::map<std::string, std::string> values;
        for (Key key = 0; key < kKeyCount; ++key) {
            if (m_set[key]) {
                values.emplace_hint(values.end(), kSortedKeys[key], m_values[key]);
            }
        }
        return values;
    }

  private:
    std::array<std::string_view, kKeyCount> m_values{};
    std::array<bool, kKeyCount> m_set{};
};

struct PairKeys {
    Key dn;
    Key up;
};

constexpr PairKeys kZaosheng{KeyOf("zaosheng_dn"), KeyOf("zaosheng_up")};
constexpr PairKeys kShuaijian{KeyOf("shuaijian_dn"), KeyOf("shuaijian_up")};
constexpr PairKeys kPower{KeyOf("power_dn"), KeyOf("power_up")};
constexpr PairKeys kMax{KeyOf("max_dn"), KeyOf("max_up")};
constexpr PairKeys kKuaisu{KeyOf("kuaisu_dn"), KeyOf("kuaisu_up")};
constexpr PairKeys kJiaozhi{KeyOf("jiaozhi_dn"), KeyOf("jiaozhi_up")};
constexpr PairKeys kHec{KeyOf("hec_dn"), KeyOf("hec_up")};
constexpr PairKeys kOcd{KeyOf("ocd_dn"), KeyOf("ocd_up")};
constexpr PairKeys kLcd{KeyOf("lcd_dn"), KeyOf("lcd_up")};
constexpr PairKeys kInp{KeyOf("inp_dn"), KeyOf("inp_up")};
constexpr PairKeys kDelay{KeyOf("delay_dn"), KeyOf("delay_up")};

// The first column as `_dn` and the last as `_up`, or "0" for both when the value text is empty.
void SetPair(ValueSet& values, std::string_view value, const PairKeys& keys) {
    if (value.empty()) {
        values.Set(keys.dn, "0");
        values.Set(keys.up, "0");
    } else {
        values.Set(keys.dn, Column(value, 1));
        values.Set(keys.up, Column(value, 2));
    }
}

enum class Channel { Undetermined, Fast, Interleaved };

// Only the pair of the channel in use carries the rate; the other pair is "0" when a rate was
// read and absent when the rate text is blank. An undetermined channel reads nothing.
void ReadRate(ValueSet& values, std::string_view& text, Channel channel) {
    if (channel == Channel::Undetermined) {
        return;
    }
    const PairKeys& used = channel == Channel::Fast ? kKuaisu : kJiaozhi;
    const PairKeys& other = channel == Channel::Fast ? kJiaozhi : kKuaisu;
    std::string_view value = Cut(text, "Rate (Kbps):", "G.dmt framing");
    SetPair(values, value, used);
    if (!value.empty()) {
        SetPair(values, {}, other);
    }
}

StatsParseResult IdleResult() {
    ValueSet values;
    for (Key key = 0; key < kKeyCount; ++key) {
        values.Set(key, "0");
    }
    values.Set(KeyOf("status"), "linking");
    values.Set(KeyOf("mode"), "-");
    return {StatsParseResult::Replaced, values.Build()};
}

// `reply` has its tabs replaced already; it is consumed as the buffer the fields are cut from.
StatsParseResult ShowtimeResult(std::string& reply) {
    // One line in which each value runs directly into the next label.
    RemoveLineBreaks(reply);
    std::string_view text = reply;
    ValueSet values;
    values.Set(KeyOf("status"), "Connected");
    if (size_t mode = text.find("Mode:"); mode != std::string_view::npos) {
        text.remove_prefix(mode);
    }
    values.Set(KeyOf("mode"), Cut(text, "Mode:", "Channel:"));
    std::string_view channelText = Cut(text, "Channel:", "Trellis:");
    Channel channel = Channel::Undetermined;
    if (channelText.find("Fast") != std::string_view::npos) {
        channel = Channel::Fast;
    } else if (!channelText.empty()) {
        channel = Channel::Interleaved;
    }
    SetPair(values, Cut(text, "SNR (dB):", "Attn(dB):"), kZaosheng);
    SetPair(values, Cut(text, "Attn(dB):", "Pwr(dBm):"), kShuaijian);
    SetPair(values, Cut(text, "Pwr(dBm):", "Max(Kbps):"), kPower);
    SetPair(values, Cut(text, "Max(Kbps):", "Rate (Kbps):"), kMax);
    ReadRate(values, text, channel);
    SetPair(values, Cut(text, "HEC:", "OCD:"), kHec);
    SetPair(values, Cut(text, "OCD:", "LCD:"), kOcd);
    SetPair(values, Cut(text, "LCD:", "Total Cells:"), kLcd);
    SetPair(values, Cut(text, "INP:", "PER:"), kInp);
    SetPair(values, Cut(text, "delay:", "OR:"), kDelay);
    return {StatsParseResult::Replaced, values.Build()};
}

}  // namespace

std::string TextBetween(std::string& text, std::string_view first, std::string_view second) {
    std::string_view rest = text;
    std::string value(Cut(rest, first, second));
    text.erase(0, text.size() - rest.size());
    return value;
}

std::string TakeColumn(std::string_view value, int selector) {
    return std::string(Column(value, selector));
}

StatsParseResult ParseStatsText(std::string text) {
    for (char& c : text) {
        c = c == '\t' ? ' ' : c;  // a plain select, so the loop vectorises
    }
    size_t status = text.find("Status:");
    size_t retrain = text.find("Retrain Reason:");
    if (status == std::string::npos || retrain == std::string::npos || retrain <= status) {
        return {};
    }
    std::string_view section = std::string_view(text).substr(status, retrain - status);
    if (section.find("Idle") != std::string_view::npos) {
        return IdleResult();
    }
    if (section.find("Showtime") == std::string_view::npos) {
        return {StatsParseResult::Unchanged, {}};
    }
    return ShowtimeResult(text);
}

void ParseStatsReply(std::string text) {
    StatsParseResult result = ParseStatsText(std::move(text));
    if (result.outcome == StatsParseResult::Ignored) {
        return;
    }
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return;
    }
    const uint64_t generation = result.outcome == StatsParseResult::Replaced
                                    ? link->ReplaceValues(std::move(result.values))
                                    : link->ValuesGeneration();
    // Posted after the whole map is in place, so the handler sees the complete set.
    PostStatisticsRefresh(link->GetDataWindow(), generation);
}

}  // namespace xdsl
