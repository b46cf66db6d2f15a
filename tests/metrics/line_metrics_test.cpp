// The line's values as metrics: which series a refresh gives (numbers, non-numbers, showtime,
// idle and training lines, a silent or dropped tester), their units, the holder's rules across
// connects, and the exposition read by promtool where it is installed.
#include "metrics/line_metrics.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

#include "metrics/listen_address.h"
#include "metrics/metrics_holder.h"
#include "support/promtool.h"

namespace xdsl {
namespace {

using Series = std::map<std::string, double>;

// Every sample as `name{label="value",...}` (labels in their given order) and its value.
Series Samples(const std::vector<prometheus::MetricFamily>& families) {
    // A name that comes twice fails the test and keeps its first value, since emplace does not
    // overwrite. The tests compare whole maps, and a plain assignment would merge such duplicates
    // unseen.
    Series series;
    for (const auto& family : families) {
        for (const auto& metric : family.metric) {
            std::string name = family.name + "{";
            for (size_t i = 0; i < metric.label.size(); ++i) {
                name += (i ? "," : "") + metric.label[i].name + "=\"" + metric.label[i].value + "\"";
            }
            name += "}";
            // Counters and gauges hold their number in different members. A family of another type
            // would be read through its gauge member.
            double value = family.type == prometheus::MetricType::Counter ? metric.counter.value : metric.gauge.value;
            EXPECT_TRUE(series.emplace(name, value).second) << "twice: " << name;
        }
    }
    return series;
}

// A connected line as text fields, the form the metrics are made from. Both "kuaisu" rates are
// blank and both "jiaozhi" rates are numbers, which gives the path "interleaved". The tests change
// single fields of their own copy. "lcd_dn" holds 2^64 - 1, the largest unsigned 64-bit number, to
// cover the top of the counter range.
LineValues Showtime() {
    LineValues values;
    // Fields are set by key name through KeyIndex, so this table does not depend on their order in
    // the array.
    auto set = [&](std::string_view key, const char* text) { values[static_cast<size_t>(KeyIndex(key))] = text; };
    set("status", "Connected");
    set("mode", "G.992.5");
    set("jiaozhi_dn", "16000");
    set("jiaozhi_up", "1020");
    set("kuaisu_dn", "");
    set("kuaisu_up", "");
    set("max_dn", "18120");
    set("max_up", "1180");
    set("shuaijian_dn", "22.5");
    set("shuaijian_up", "12.0");
    set("zaosheng_dn", "9.8");
    set("zaosheng_up", "-1.5");
    set("power_dn", "19.8");
    set("power_up", "12.3");
    set("inp_dn", "2");
    set("inp_up", "0.5");
    set("hec_dn", "12");
    set("hec_up", "0");
    set("ocd_dn", "3");
    set("ocd_up", "1");
    set("lcd_dn", "18446744073709551615");
    set("lcd_up", "0");
    set("delay_dn", "8");
    set("delay_up", "4");
    return values;
}

constexpr const char* kPort = "/dev/ttyUSB0";

// Builds the label block with the port first. The rest has to bring its own leading comma:
// P(",direction=\"up\"") gives {port="/dev/ttyUSB0",direction="up"}, and P() gives the port alone.
std::string P(const std::string& rest = "") {
    return std::string("{port=\"") + kPort + "\"" + rest + "}";
}

// The exporter's own series, present in every case.
Series Own(double refreshes, double connects, std::optional<double> lastRefresh) {
    // The two counters are expected even when the line gives no values.
    Series own = {{"xdsl_refreshes_total" + P(), refreshes}, {"xdsl_connects_total" + P(), connects}};
    // Without a refresh the timestamp series is absent, not 0, which would read as a refresh in
    // 1970.
    if (lastRefresh) {
        own["xdsl_last_refresh_timestamp_seconds" + P()] = *lastRefresh;
    }
    return own;
}

// Takes the first map by value, so the caller's map stays as it was. On a shared name insert keeps
// the value of the first map.
Series Merged(Series a, const Series& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// A ready tester on two clocks: the steady times (ready at 1000 ms, refreshed at 4000 ms) decide
// the age, and the UTC time gives the timestamp, 1,700,000,000,250 ms becoming 1,700,000,000.25 s.
// With now at 5000 the refresh is 1000 ms old, well inside the 15000 ms limit the tests pass.
LineSnapshot Ready(std::optional<LineValues> values) {
    LineSnapshot line;
    line.port = kPort;
    line.ready = true;
    line.readySteadyMs = 1000;
    line.refreshSteadyMs = 4000;
    line.lastRefreshUtcMs = 1'700'000'000'250;
    line.values = std::move(values);
    line.refreshes = 7;
    line.connects = 2;
    return line;
}

TEST(LineMetrics, ShowtimeGivesEveryNumberInBaseUnitsAndLeavesTheRestOut) {
    // Each direction is judged by itself: a field spoiled here loses its own series, while its
    // partner in the other direction stays in the expected map.
    LineValues values = Showtime();
    // Non-numbers of every kind: a blank, a bracketed pair, a word, a signed or fractional counter.
    values[KeyIndex("max_up")] = "1180(1000)";
    values[KeyIndex("power_up")] = "N/A";
    // Counters are stricter than gauges: "-1" and "1.5" are refused as error counts, though -1.5
    // is a valid noise margin and 22.5 a valid attenuation.
    values[KeyIndex("ocd_up")] = "-1";
    values[KeyIndex("lcd_up")] = "1.5";
    values[KeyIndex("inp_up")] = "";
    LineSnapshot line = Ready(values);
    // Tones are labelled from 1, so the first entry becomes tone="1". Its 0 is still a sample, not
    // a gap.
    line.bits = {0, 3, 14};
    // Rates are scaled by 1000 (16000 becomes 16,000,000 bits per second) and delays divided by
    // 1000 (8 becomes 0.008 seconds). The whole map is compared, so a series too many fails as
    // surely as a missing one. The largest counter is compared as a double, which rounds it to
    // 2^64.
    const Series expected = Merged(
        {
            {"xdsl_tester_ready" + P(), 1},
            {"xdsl_line_up" + P(), 1},
            {"xdsl_line_info" + P(",status=\"Connected\",mode=\"G.992.5\""), 1},
            {"xdsl_rate_bits_per_second" + P(",direction=\"down\",path=\"interleaved\""), 16'000'000},
            {"xdsl_rate_bits_per_second" + P(",direction=\"up\",path=\"interleaved\""), 1'020'000},
            {"xdsl_attainable_rate_bits_per_second" + P(",direction=\"down\""), 18'120'000},
            {"xdsl_attenuation_db" + P(",direction=\"down\""), 22.5},
            {"xdsl_attenuation_db" + P(",direction=\"up\""), 12},
            {"xdsl_snr_margin_db" + P(",direction=\"down\""), 9.8},
            {"xdsl_snr_margin_db" + P(",direction=\"up\""), -1.5},
            {"xdsl_output_power_dbm" + P(",direction=\"down\""), 19.8},
            {"xdsl_inp_symbols" + P(",direction=\"down\""), 2},
            {"xdsl_interleave_delay_seconds" + P(",direction=\"down\""), 0.008},
            {"xdsl_interleave_delay_seconds" + P(",direction=\"up\""), 0.004},
            {"xdsl_hec_errors_total" + P(",direction=\"down\""), 12},
            {"xdsl_hec_errors_total" + P(",direction=\"up\""), 0},
            {"xdsl_ocd_errors_total" + P(",direction=\"down\""), 3},
            {"xdsl_lcd_errors_total" + P(",direction=\"down\""), 18446744073709551615.0},
            {"xdsl_tone_bits" + P(",tone=\"1\""), 0},
            {"xdsl_tone_bits" + P(",tone=\"2\""), 3},
            {"xdsl_tone_bits" + P(",tone=\"3\""), 14},
        },
        Own(7, 2, 1'700'000'000.25));
    EXPECT_EQ(Samples(LineMetrics(line, 5000, 15000)), expected);

    // A fast line: its rate under path "fast".
    values = Showtime();
    // The swap puts "16000" into the fast field and leaves the interleaved one blank, so the path
    // label follows from which field holds a number.
    std::swap(values[KeyIndex("jiaozhi_dn")], values[KeyIndex("kuaisu_dn")]);
    Series fast = Samples(LineMetrics(Ready(values), 5000, 15000));
    EXPECT_EQ(fast.count("xdsl_rate_bits_per_second" + P(",direction=\"down\",path=\"fast\"")), 1u);
    EXPECT_EQ(fast.count("xdsl_rate_bits_per_second" + P(",direction=\"down\",path=\"interleaved\"")), 0u);
}

TEST(LineMetrics, WithoutAReadyTesterOrAnUpLineOnlyTheStateIsGiven) {
    LineValues idle;
    // Zeros are numbers and would pass as rates and margins, so their absence from the result
    // shows that the line's state decides, not the fields.
    idle.fill("0");
    idle[KeyIndex("status")] = "linking";
    idle[KeyIndex("mode")] = "-";
    LineSnapshot showtime = Ready(Showtime());
    showtime.bits = {5};
    // Keeps its values, bits and recent refresh time; the cleared ready flag alone has to hold
    // them back.
    LineSnapshot dropped = showtime;
    dropped.ready = false;
    // With no refresh yet, the age is counted from the moment the tester became ready, 1000 ms: at
    // 16000 it still counts as ready, one millisecond later it does not.
    LineSnapshot neverPolled = Ready(std::nullopt);
    neverPolled.refreshSteadyMs.reset();
    neverPolled.lastRefreshUtcMs.reset();
    struct Case {
        const char* name;
        LineSnapshot line;
        int64_t now;
        double ready;
        bool info;
        // Cases that name no timestamp get the one from Ready(); the never polled ones pass
        // nullopt to drop the series.
        std::optional<double> lastRefresh = 1'700'000'000.25;
    } cases[] = {
        {"idle line", Ready(idle), 5000, 1, true},
        {"training line", Ready(std::nullopt), 5000, 1, false},
        {"refresh older than the timeout", showtime, 4000 + 15001, 0, false},
        {"dropped link", dropped, 5000, 0, false},
        {"connected, not polled yet", neverPolled, 1000 + 15000, 1, false, std::nullopt},
        {"connected, never answered", neverPolled, 1000 + 15001, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The counts 7 and 2 stay in all cases, since a silent or dropped tester does not reset
        // the totals.
        Series expected =
            Merged({{"xdsl_tester_ready" + P(), c.ready}, {"xdsl_line_up" + P(), 0}}, Own(7, 2, c.lastRefresh));
        if (c.info) {
            expected["xdsl_line_info" + P(",status=\"linking\",mode=\"-\"")] = 1;
        }
        EXPECT_EQ(Samples(LineMetrics(c.line, c.now, 15000)), expected) << c.name;
    }
    // At the limit the refresh still counts.
    EXPECT_EQ(Samples(LineMetrics(showtime, 4000 + 15000, 15000))["xdsl_line_up" + P()], 1);
}

TEST(LineMetrics, TheHolderForgetsAConnectionsValuesAndCountsConnectsAndRefreshes) {
    // Captured by reference, so the test moves the holder's steady clock by assigning to it. The
    // second clock stands still at 5000 ms, which makes the timestamp 5 seconds.
    int64_t steady = 0;
    CMetricsHolder holder(kPort, std::chrono::seconds(15), {[&] { return steady; }, [] { return 5000; }});
    holder.Connected();
    holder.Stats(Showtime());
    holder.Bits({1, 2, 3});
    EXPECT_EQ(holder.Snapshot().bits.size(), 3u);
    holder.Disconnected();
    Series down = Samples(holder.Collect());
    EXPECT_EQ(down["xdsl_tester_ready" + P()], 0);
    // Asked by count, because operator[] would add the absent series with the value 0.
    EXPECT_EQ(down.count("xdsl_snr_margin_db" + P(",direction=\"down\"")), 0u);

    // Twice the 15 second timeout has passed since the first connection's refresh, so readiness
    // can't come from that one.
    steady = 30000;
    holder.Connected();
    EXPECT_EQ(holder.Snapshot().values, std::nullopt);
    holder.Bits({4});  // before any showtime refresh of this connection: not kept
    EXPECT_TRUE(holder.Snapshot().bits.empty());
    // A refresh without values still counts as an answer: the tester is ready, the line is not up,
    // and the total goes from 1 to 2.
    holder.Stats(std::nullopt);
    Series training = Samples(holder.Collect());
    EXPECT_EQ(training["xdsl_tester_ready" + P()], 1);
    EXPECT_EQ(training["xdsl_line_up" + P()], 0);
    EXPECT_EQ(training["xdsl_refreshes_total" + P()], 2);
    EXPECT_EQ(training["xdsl_connects_total" + P()], 2);
    EXPECT_EQ(training["xdsl_last_refresh_timestamp_seconds" + P()], 5);
    // Now that this connection has showtime values, the same bit table that was dropped before is
    // kept.
    holder.Stats(Showtime());
    holder.Bits({4});
    EXPECT_EQ(Samples(holder.Collect())["xdsl_tone_bits" + P(",tone=\"1\"")], 4);
    // A showtime that ends takes its bit table with it.
    holder.Stats(std::nullopt);
    EXPECT_TRUE(holder.Snapshot().bits.empty());
}

TEST(ListenAddress, HostAndPortOrPortAlone) {
    struct Case {
        const char* text;
        std::optional<ListenAddress> address;
    } cases[] = {
        {"9745", ListenAddress{"127.0.0.1", 9745}},
        {"0", ListenAddress{"127.0.0.1", 0}},
        {"65535", ListenAddress{"127.0.0.1", 65535}},
        {"0.0.0.0:80", ListenAddress{"0.0.0.0", 80}},
        {"192.168.1.20:9745", ListenAddress{"192.168.1.20", 9745}},
        {"[::1]:9745", ListenAddress{"[::1]", 9745}},
        {"[::]:1", ListenAddress{"[::]", 1}},
        {"", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {"97 45", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {":9745", std::nullopt},
        {"localhost:9745", std::nullopt},
        {"1.2.3:9745", std::nullopt},
        {"::1:9745", std::nullopt},
        {"[::1:9745", std::nullopt},
        {"[127.0.0.1]:9745", std::nullopt},
        {"127.0.0.1:9745:1", std::nullopt},
    };
    // A port alone listens on the loopback address. Ports run from 0 to 65535 in plain digits,
    // with no sign or space. The host must be a full numeric address: names and "1.2.3" are
    // refused, and an IPv6 address needs its brackets, which stay part of the host text.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseListenAddress(c.text), c.address) << '"' << c.text << '"';
    }
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ListenAddress({"[::1]", 80}).Text(), "[::1]:80");
}

// promtool reads the exposition of a full showtime line, hostile label text included.
TEST(LineMetrics, PromtoolAcceptsTheExposition) {
#ifndef XDSLTM_PROMTOOL
    // The variable counts as set with any value, even an empty one. It turns the skip into a
    // failure, for runs where promtool has to be present.
    if (std::getenv("XDSLTM_REQUIRE_PROMETHEUS") != nullptr) {
        FAIL() << "promtool was not found when the tests were configured, and XDSLTM_REQUIRE_PROMETHEUS is set";
    }
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
#else
    LineValues values = Showtime();
    // Quotes, a backslash and a newline need escaping inside a label value, and a lone \xe9 byte
    // is not valid UTF-8.
    values[KeyIndex("mode")] = "G.\"992\"\\5\n\xe9";
    LineSnapshot line = Ready(values);
    // 512 tones give one series each, so a long family is read too.
    line.bits.assign(512, 9);
    EXPECT_EQ(test::PromtoolMetricsProblems(XDSLTM_PROMTOOL, MetricsText(LineMetrics(line, 5000, 15000))), "");
#endif
}

}  // namespace
}  // namespace xdsl
