// The History view's chart model: the traces of a recording, the shaded periods without
// showtime samples, and the reduction to a few points per pixel column.
#include "views/history_traces.h"

#include <cmath>
#include <gtest/gtest.h>

#include "support/history_samples.h"

namespace xdsl::test {
namespace {

CHistoryTraces TracesOf(const std::vector<LineSample>& samples) {
    CHistoryTraces traces;
    for (const LineSample& sample : samples) {
        traces.Append(sample);
    }
    return traces;
}

TEST(HistoryTraces, DropsAndSilencesAreGapsAndTheLineBreaksThere) {
    const int64_t t = kDayStartMs;
    std::vector<LineSample> samples = {
        IdleSample(t),                 // recorded while the line still trained
        ShowtimeSample(t + 3000, 1),   // 1
        ShowtimeSample(t + 6000, 2),   // 2
        IdleSample(t + 9000),          // a drop
        IdleSample(t + 12000),         //
        ShowtimeSample(t + 15000, 3),  // 5
        ShowtimeSample(t + 45000, 4),  // 6, after 30 s of silence
        ShowtimeSample(t + 48000, 5),  // 7
        ShowtimeSample(t + 57000, 6),  // 8, two polls missed: no gap
    };
    CHistoryTraces traces = TracesOf(samples);
    const std::vector<TimeSpan> gaps = {{t, t + 3000}, {t + 6000, t + 15000}, {t + 15000, t + 45000}};
    EXPECT_EQ(traces.Gaps(), gaps);
    EXPECT_EQ(traces.Breaks(), (std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
    // The live view's present: a silence since the last sample is a gap once it is long enough.
    EXPECT_EQ(traces.Gaps(t + 57000 + 10000), gaps);
    std::vector<TimeSpan> silent = gaps;
    silent.push_back({t + 57000, t + 70000});
    EXPECT_EQ(traces.Gaps(t + 70000), silent);
    // A line that is down at the last sample: the gap runs to it, or to the present.
    traces.Append(IdleSample(t + 60000));
    silent.back() = {t + 57000, t + 60000};
    EXPECT_EQ(traces.Gaps(), silent);
    silent.back() = {t + 57000, t + 61000};
    EXPECT_EQ(traces.Gaps(t + 61000), silent);
    // An older sample is ignored.
    traces.Append(ShowtimeSample(t + 59000, 7));
    EXPECT_EQ(traces.Size(), samples.size() + 1);

    EXPECT_EQ(traces.Nearest(t + 46400), 6u);
    EXPECT_EQ(traces.Nearest(t + 46600), 7u);
    EXPECT_EQ(traces.Nearest(t - 5000), 0u);
    EXPECT_EQ(traces.Nearest(t + 999999), samples.size());
}

TEST(HistoryTraces, TracesTakeThePathInUseAndCounterDeltasAndNothingOutsideShowtime) {
    const int64_t t = kDayStartMs;
    LineSample fast = ShowtimeSample(t, 0);
    fast.values[KeyIndex("jiaozhi_dn")] = "0";
    fast.values[KeyIndex("kuaisu_dn")] = "8000";
    fast.values[KeyIndex("jiaozhi_up")] = "";
    fast.values[KeyIndex("kuaisu_up")] = "";
    fast.values[KeyIndex("hec_dn")] = "40";
    LineSample later = ShowtimeSample(t + 3000, 1);
    later.values[KeyIndex("hec_dn")] = "52";
    LineSample resynced = ShowtimeSample(t + 6000, 2);
    resynced.values[KeyIndex("hec_dn")] = "3";
    CHistoryTraces traces = TracesOf({fast, later, IdleSample(t + 4500), resynced});
    EXPECT_EQ(traces.Values(Trace::RateDn)[0], 8000);
    EXPECT_TRUE(std::isnan(traces.Values(Trace::RateUp)[0]));
    EXPECT_EQ(traces.Values(Trace::RateDn)[1], 14016);
    EXPECT_EQ(traces.Values(Trace::PowerUp)[1], -1.5);
    EXPECT_TRUE(std::isnan(traces.Values(Trace::HecDn)[0]));
    EXPECT_EQ(traces.Values(Trace::HecDn)[1], 12);
    // The idle sample shows nothing; its "0" is the new baseline of the counter.
    EXPECT_TRUE(std::isnan(traces.Values(Trace::MarginDn)[2]));
    EXPECT_TRUE(std::isnan(traces.Values(Trace::HecDn)[2]));
    EXPECT_EQ(traces.Values(Trace::HecDn)[3], 3);
}

// The points of a reduced trace split at the NaN separators.
std::vector<std::vector<TracePoint>> Lines(const std::vector<TracePoint>& points) {
    std::vector<std::vector<TracePoint>> lines(1);
    for (const TracePoint& point : points) {
        if (std::isnan(point.v)) {
            lines.emplace_back();
        } else {
            lines.back().push_back(point);
        }
    }
    return lines;
}

TEST(HistoryTraces, ReductionKeepsEachColumnsExtremesAndNeverJoinsAcrossABreak) {
    // 10,000 samples one second apart with one spike up and one down.
    std::vector<int64_t> times(10000);
    std::vector<double> values(times.size());
    std::vector<uint8_t> breaks(times.size(), 0);
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = static_cast<int64_t>(i) * 1000;
        values[i] = std::sin(static_cast<double>(i) / 300.0);
    }
    values[4321] = 9;
    values[4322] = -9;
    std::vector<TracePoint> points = ReduceTrace(times, values, breaks, 0, 9999000, 100);
    EXPECT_LE(points.size(), 4u * 100u);
    EXPECT_EQ(ValueRange(points), (std::pair<double, double>{-9, 9}));
    EXPECT_EQ(points.front().t, 0);
    EXPECT_EQ(points.back().t, 9999000);
    for (size_t i = 1; i < points.size(); ++i) {
        ASSERT_LT(points[i - 1].t, points[i].t);
    }

    // Fewer samples than columns: every sample in range stays, with one beyond each end.
    points = ReduceTrace(times, values, breaks, 100500, 110500, 1000);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points.front().t, 100000);
    EXPECT_EQ(points.back().t, 111000);

    // A break and a missing value split the line; nothing joins across them.
    breaks[50] = 1;
    values[80] = NAN;
    values[81] = NAN;
    points = ReduceTrace(times, values, breaks, 0, 199000, 1000);
    auto lines = Lines(points);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].back().t, 49000);
    EXPECT_EQ(lines[1].front().t, 50000);
    EXPECT_EQ(lines[1].back().t, 79000);
    EXPECT_EQ(lines[2].front().t, 82000);
    EXPECT_EQ(lines[2].back().t, 199000 + 1000);

    EXPECT_TRUE(ReduceTrace(times, values, breaks, 5, 5, 100).empty());
    EXPECT_TRUE(ReduceTrace({}, {}, {}, 0, 1, 100).empty());
    EXPECT_FALSE(ValueRange(std::vector<TracePoint>{{0, NAN}}));
}

TEST(HistoryTraces, ScalesHaveRoundStepsAndWholeOnesFromZeroForCounts) {
    using Range = std::optional<std::pair<double, double>>;
    struct Case {
        Range range;
        bool wholeFromZero;
        ValueScale scale;
        int maxSteps = 5;
    } cases[] = {
        {std::pair{8.3, 11.3}, false, {8.0, 12.0, 5}},    // margin
        {std::pair{18.0, 32.5}, false, {15.0, 35.0, 5}},  // attenuation
        {std::pair{-1.5, 12.1}, false, {-5.0, 15.0, 5}},  // power
        {std::pair{1020, 15800}, true, {0, 20000, 5}},    // rates
        {std::pair{0, 3}, true, {0, 3, 4}},               // few errors: whole steps
        {std::pair{0, 0}, true, {0, 1, 2}},
        {std::pair{32.5, 32.5}, false, {31.5, 33.5, 5}},  // a level line sits in the middle
        {std::nullopt, false, {-0.5, 1.5, 5}},
        {std::pair{8.3, 11.3}, false, {8.0, 12.0, 3}, 2},  // a low chart: two steps at most
        {std::pair{0.2, 0.9}, false, {0.0, 1.0, 3}, 3},    // not 0.25: that would be four steps
    };
    for (const Case& c : cases) {
        ValueScale scale = NiceScale(c.range, c.wholeFromZero, c.maxSteps);
        EXPECT_DOUBLE_EQ(scale.min, c.scale.min);
        EXPECT_DOUBLE_EQ(scale.max, c.scale.max);
        EXPECT_EQ(scale.ticks, c.scale.ticks);
        if (c.range) {
            EXPECT_LE(scale.min, c.range->first);
            EXPECT_GE(scale.max, c.range->second);
        }
    }
}

}  // namespace
}  // namespace xdsl::test
