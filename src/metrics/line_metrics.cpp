/*
 * Turns a snapshot of one line into Prometheus metric families and writes families out as
 * exposition text. LineMetrics first decides whether the tester is still fresh and whether the
 * line is up, and these two answers choose which families follow. The line's own values are looked
 * up through the tables below, which join a key stem with a direction suffix, and a text that
 * yields no number drops its sample instead of reporting zero. Every sample carries the port as
 * its first label.
 */
#include "metrics/line_metrics.h"

#include <array>
#include <prometheus/text_serializer.h>
#include <sstream>
#include <string_view>

#include "link/latin1_text.h"

namespace xdsl {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// A line value given as a gauge per direction: the stem of its two keys ("zaosheng" for
// zaosheng_dn and zaosheng_up), the factor to its base unit and, for the rates, its path.
struct GaugeValue {
    // Joined with "_" and a suffix from kDirections, so "max" gives the keys max_dn and max_up.
    std::string_view stem;
    double scale;
    // When empty, the samples get no path label.
    std::string_view path;
};

// Two quantities can share one family, as the two rates do; their path labels then keep samples of
// the same direction apart.
struct GaugeFamily {
    std::string_view name;
    std::string_view help;
    std::array<GaugeValue, 2> values;  // the second one unused when its stem is empty
};

// The scale turns the tester's unit into the one in the family name: a max_dn of 8000 kbps becomes
// 8000000 bits per second, and a delay of 16 becomes 0.016 seconds.
constexpr std::array<GaugeFamily, 7> kGauges = {{
    {"xdsl_rate_bits_per_second",
     "Line rate of the path in use.",
     {{{"jiaozhi", 1000, "interleaved"}, {"kuaisu", 1000, "fast"}}}},
    {"xdsl_attainable_rate_bits_per_second", "Attainable line rate.", {{{"max", 1000, {}}, {}}}},
    {"xdsl_attenuation_db", "Line attenuation.", {{{"shuaijian", 1, {}}, {}}}},
    {"xdsl_snr_margin_db", "Signal-to-noise ratio margin.", {{{"zaosheng", 1, {}}, {}}}},
    {"xdsl_output_power_dbm", "Output power.", {{{"power", 1, {}}, {}}}},
    {"xdsl_inp_symbols", "Impulse noise protection.", {{{"inp", 1, {}}, {}}}},
    {"xdsl_interleave_delay_seconds", "Interleave delay.", {{{"delay", 0.001, {}}, {}}}},
}};

struct CounterFamily {
    std::string_view name;
    std::string_view help;
    std::string_view stem;
};

constexpr std::array<CounterFamily, 3> kCounters = {{
    {"xdsl_hec_errors_total", "Header error check errors counted by the tester.", "hec"},
    {"xdsl_ocd_errors_total", "Out-of-cell-delineation errors counted by the tester.", "ocd"},
    {"xdsl_lcd_errors_total", "Loss-of-cell-delineation errors counted by the tester.", "lcd"},
}};

// Key suffix first, then the value of the direction label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kDirections = {{{"dn", "down"}, {"up", "up"}}};

// The result refers into `values` and not to `key`, so callers may pass a temporary key but must
// keep `values` alive.
const std::string& Value(const LineValues& values, std::string_view key) {
    return values[static_cast<size_t>(KeyIndex(key))];
}

MetricFamily Family(std::string_view name, std::string_view help, MetricType type) {
    MetricFamily family;
    family.name = name;
    family.help = help;
    family.type = type;
    return family;
}

// The value goes into the member that belongs to `type`, counter or gauge, and the serializer
// reads the member named by the family's type. Both types must therefore agree, or the sample
// would show zero.
ClientMetric Metric(const std::string& port, double value, MetricType type,
                    std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric metric;
    metric.label.push_back({"port", port});
    metric.label.insert(metric.label.end(), labels.begin(), labels.end());
    (type == MetricType::Counter ? metric.counter.value : metric.gauge.value) = value;
    return metric;
}

void AddSingle(std::vector<MetricFamily>& out, std::string_view name, std::string_view help, MetricType type,
               const std::string& port, double value) {
    MetricFamily family = Family(name, help, type);
    family.metric.push_back(Metric(port, value, type));
    out.push_back(std::move(family));
}

// Adds `family` unless it holds no metric (every value of it was not a number).
void AddUnlessEmpty(std::vector<MetricFamily>& out, MetricFamily family) {
    // A family without samples would still be written as bare HELP and TYPE lines.
    if (!family.metric.empty()) {
        out.push_back(std::move(family));
    }
}

// Needs `line.values` to be present, as it is dereferenced without a check; LineMetrics calls this
// only when the line is up, which includes that test.
void AddLineValues(std::vector<MetricFamily>& out, const LineSnapshot& line) {
    const LineValues& values = *line.values;
    for (const GaugeFamily& gauge : kGauges) {
        MetricFamily family = Family(gauge.name, gauge.help, MetricType::Gauge);
        for (const GaugeValue& value : gauge.values) {
            if (value.stem.empty()) {
                continue;
            }
            // For the stem "zaosheng" the first pass reads zaosheng_dn and labels it "down", the
            // second reads zaosheng_up and labels it "up". Each direction stands alone, so one
            // unreadable text does not remove the other's sample.
            for (auto [suffix, direction] : kDirections) {
                std::optional<double> number =
                    LineNumber(Value(values, std::string(value.stem) + "_" + std::string(suffix)));
                if (!number) {
                    continue;
                }
                std::vector<ClientMetric::Label> labels = {{"direction", std::string(direction)}};
                if (!value.path.empty()) {
                    labels.push_back({"path", std::string(value.path)});
                }
                family.metric.push_back(Metric(line.port, *number * value.scale, MetricType::Gauge, labels));
            }
        }
        AddUnlessEmpty(out, std::move(family));
    }
    for (const CounterFamily& counter : kCounters) {
        MetricFamily family = Family(counter.name, counter.help, MetricType::Counter);
        for (auto [suffix, direction] : kDirections) {
            if (std::optional<uint64_t> total =
                    CounterValue(Value(values, std::string(counter.stem) + "_" + std::string(suffix)))) {
                // A double holds whole numbers exactly up to 2^53; larger totals are rounded.
                family.metric.push_back(Metric(line.port, static_cast<double>(*total), MetricType::Counter,
                                               {{"direction", std::string(direction)}}));
            }
        }
        AddUnlessEmpty(out, std::move(family));
    }
    MetricFamily tones = Family("xdsl_tone_bits", "Bits loaded on the tone in the last bit table.", MetricType::Gauge);
    // Tones are numbered from 1, so bits[0] is tone "1". Tones with zero bits are listed too, and
    // an empty table adds no family.
    for (size_t i = 0; i < line.bits.size(); ++i) {
        tones.metric.push_back(Metric(line.port, line.bits[i], MetricType::Gauge, {{"tone", std::to_string(i + 1)}}));
    }
    AddUnlessEmpty(out, std::move(tones));
}

}  // namespace

std::vector<MetricFamily> LineMetrics(const LineSnapshot& line, int64_t nowSteadyMs, int64_t timeoutMs) {
    // The last sign of life: the last refresh, or the connect before the first one.
    const int64_t lastSign = line.refreshSteadyMs.value_or(line.readySteadyMs);
    // The limit is inclusive: with a last sign at 5000 and a timeout of 10000 the tester is ready
    // at 15000 and no longer at 15001. All three times must come from the same clock.
    const bool ready = line.ready && nowSteadyMs - lastSign <= timeoutMs;
    // The presence test has to come before the dereference, as a ready tester may have no values
    // yet.
    const bool up = ready && line.values && IsShowtime(*line.values);
    std::vector<MetricFamily> out;
    AddSingle(out, "xdsl_tester_ready",
              "1 while the tester has answered the handshake and its refreshes arrive in time, else 0.",
              MetricType::Gauge, line.port, ready ? 1 : 0);
    AddSingle(out, "xdsl_line_up",
              "1 while the tester is ready and its last refresh says the line is connected, else 0.", MetricType::Gauge,
              line.port, up ? 1 : 0);
    // Asks for ready, not up, so the status and mode of a line that is not connected can still be
    // seen. The texts travel as labels on a constant 1, converted because the exposition format is
    // UTF-8.
    if (ready && line.values) {
        MetricFamily info =
            Family("xdsl_line_info", "The line's status and mode as the tester words them.", MetricType::Gauge);
        info.metric.push_back(Metric(line.port, 1, MetricType::Gauge,
                                     {{"status", Latin1ToUtf8(Value(*line.values, kKeyStatus))},
                                      {"mode", Latin1ToUtf8(Value(*line.values, kKeyMode))}}));
        out.push_back(std::move(info));
    }
    // Once the line is down or the refreshes are late, its values are left out, so old readings
    // are not repeated as current ones.
    if (up) {
        AddLineValues(out, line);
    }
    // Does not depend on ready, so the time of the last refresh stays visible after the tester
    // falls silent. Milliseconds become seconds with their fraction: 1500 gives 1.5.
    if (line.lastRefreshUtcMs) {
        AddSingle(out, "xdsl_last_refresh_timestamp_seconds", "When the last statistics refresh arrived.",
                  MetricType::Gauge, line.port, static_cast<double>(*line.lastRefreshUtcMs) / 1000);
    }
    // Both totals are given in every state, zero included, so their series do not break when the
    // tester goes away.
    AddSingle(out, "xdsl_refreshes_total", "Statistics refreshes received.", MetricType::Counter, line.port,
              static_cast<double>(line.refreshes));
    AddSingle(out, "xdsl_connects_total", "Connections to the tester made ready.", MetricType::Counter, line.port,
              static_cast<double>(line.connects));
    return out;
}

std::string MetricsText(const std::vector<MetricFamily>& families) {
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, families);
    return text.str();
}

}  // namespace xdsl
