// Line samples for the history's tests and benchmarks: a showtime sample whose figures move with
// its index, an idle one, and a whole recording at 3-second polls with link drops in it, written
// straight into a database.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/line_sample.h"

namespace xdsl::test {

inline constexpr int64_t kDayStartMs = 1714568400000;  // 2024-05-01T13:00:00Z
inline constexpr int64_t kPollMs = 3000;

inline std::string Tenths(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A showtime sample on the interleaved path; margin and rates wander with `i`, counters grow from
// `sinceResync` polls (the counters restart with each new connection of the line).
inline LineSample ShowtimeSample(int64_t timeMs, int i, int sinceResync = -1) {
    const int n = sinceResync < 0 ? i : sinceResync;
    LineSample sample;
    sample.timeMs = timeMs;
    auto set = [&](std::string_view key, std::string value) { sample.values[KeyIndex(key)] = std::move(value); };
    double wave = std::sin(i / 40.0);
    set("status", "Connected");
    set("mode", "G.992.5 Annex A");
    set("jiaozhi_dn", std::to_string(14000 + (i % 7) * 16));
    set("jiaozhi_up", "1020");
    set("kuaisu_dn", "0");
    set("kuaisu_up", "0");
    set("max_dn", std::to_string(15000 + static_cast<int>(800 * wave)));
    set("max_up", std::to_string(1100 + static_cast<int>(40 * wave)));
    set("shuaijian_dn", "32.5");
    set("shuaijian_up", "18.0");
    set("zaosheng_dn", Tenths(9.8 + 1.5 * wave));
    set("zaosheng_up", Tenths(10.1 + 0.7 * wave));
    set("power_dn", "12.1");
    set("power_up", "-1.5");
    set("inp_dn", "0.50");
    set("inp_up", "1.00");
    set("hec_dn", std::to_string(n / 5));
    set("hec_up", std::to_string(n / 50));
    set("ocd_dn", std::to_string(n / 300));
    set("ocd_up", "0");
    set("lcd_dn", std::to_string(n / 900));
    set("lcd_up", "0");
    set("delay_dn", "4");
    set("delay_up", "8");
    return sample;
}

// What the tester reports while the line is idle.
inline LineSample IdleSample(int64_t timeMs) {
    LineSample sample;
    sample.timeMs = timeMs;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        sample.values[i] = "0";
    }
    sample.values[KeyIndex("status")] = "linking";
    sample.values[KeyIndex("mode")] = "-";
    return sample;
}

// `count` polls 3 s apart from kDayStartMs: every 1200th poll starts 20 idle polls (a link drop)
// and every 5000th poll is followed by a minute of silence, so the charts have gaps of both kinds.
inline std::vector<LineSample> DayOfSamples(int count) {
    std::vector<LineSample> samples;
    samples.reserve(static_cast<size_t>(count));
    int64_t time = kDayStartMs;
    for (int i = 0; i < count; ++i) {
        bool idle = i % 1200 >= 1180;
        samples.push_back(idle ? IdleSample(time) : ShowtimeSample(time, i, i % 1200));
        time += (i % 5000 == 4999) ? 60000 : kPollMs;
    }
    return samples;
}

// Stores `samples` as one recording on `port` in one transaction; its id, or 0 on failure.
inline int64_t StoreRecording(CHistoryStore& store, const std::vector<LineSample>& samples,
                              const std::string& port = "/dev/ttyUSB0") {
    if (samples.empty() || !store.BeginWrite()) {
        return 0;
    }
    std::optional<int64_t> id = store.AddRecording(port, samples.front().timeMs);
    bool ok = id.has_value();
    for (const LineSample& sample : samples) {
        ok = ok && store.AddSample(*id, sample);
    }
    ok = ok && store.UpdateRecording(*id, samples.back().timeMs, static_cast<int64_t>(samples.size()));
    if (!ok || !store.CommitWrite()) {
        store.RollbackWrite();
        return 0;
    }
    return *id;
}

}  // namespace xdsl::test
