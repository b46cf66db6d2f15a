// What the History view's charts draw, worked out without widgets: the sixteen traces of a
// recording (margin, attenuation, actual and maximum rate, power, and the error deltas, each down
// and up), the periods without samples that are shaded, and the reduction of a trace to its
// lowest and highest point per pixel column, so that a day draws as fast as a minute. Pure code,
// tested directly; the chart widget only paints what it returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/history_store.h"
#include "history/history_summary.h"

namespace xdsl {

// A stretch of time in UTC milliseconds, `end` not before `start`.
struct TimeSpan {
    int64_t start = 0;
    int64_t end = 0;

    bool operator==(const TimeSpan&) const = default;
};

// A point of a reduced trace; a NaN value ends the line there (the next point starts a new one).
struct TracePoint {
    double t = 0;
    double v = 0;
};

class CHistoryTraces {
  public:
    // Samples further apart than this (three polls missed) leave a gap between them.
    static constexpr int64_t kGapMs = kTraceGapMs;

    void Clear();
    // Replaces everything with the samples of `series`.
    void Assign(const SampleSeries& series);
    // Replaces everything with the summary's buckets (history_summary.h), in time order: each
    // bucket gives up to three points (each quantity's lowest, highest and last value, between
    // its first and last sample), so that a line a pixel per bucket looks as the samples' would;
    // the gaps that touch run together. Samples() then counts the samples the buckets hold.
    void AssignBuckets(std::span<const SummaryBucket> buckets);
    // Adds one sample after the last (a sample older than the last is ignored); whether it was added.
    bool Append(const LineSample& sample);
    // How many samples the traces stand for (more than Size() when they come from buckets).
    int64_t Samples() const { return m_samples; }
    // Whether the traces come from the summary rather than the samples.
    bool FromBuckets() const { return m_fromBuckets; }

    size_t Size() const { return m_times.size(); }
    bool Empty() const { return m_times.empty(); }
    const std::vector<int64_t>& Times() const { return m_times; }
    // The trace's value at each sample; NaN where the line was not in showtime or there is no
    // number. The error traces hold the counters' deltas (counter_deltas.h).
    const std::vector<double>& Values(Trace trace) const { return m_values[static_cast<size_t>(trace)]; }
    // 1 where the line must not be drawn from the sample before to this one.
    const std::vector<uint8_t>& Breaks() const { return m_breaks; }
    // The shaded periods in time order: from the last showtime sample before a stretch without
    // showtime samples (link down, not connected, tester silent) to the first after it. A stretch
    // that is still going on at the last sample ends at `until` when that is later (the live
    // view's present), else at the last sample.
    std::vector<TimeSpan> Gaps(std::optional<int64_t> until = std::nullopt) const;
    // The index of the sample nearest to `t`, or none when there are none.
    std::optional<size_t> Nearest(double t) const;

  private:
    bool AppendPoint(int64_t time, bool showtime, const SampleNumbers& numbers);

    std::vector<int64_t> m_times;
    std::array<std::vector<double>, kTraceCount> m_values;
    std::vector<uint8_t> m_breaks;
    std::vector<TimeSpan> m_closedGaps;
    // State carried from one sample to the next.
    std::optional<int64_t> m_lastShowtime;  // time of the last showtime sample
    bool m_downSince = false;               // a sample without showtime came after it
    CTraceValues m_traceValues;
    int64_t m_samples = 0;
    bool m_fromBuckets = false;
};

// Reduces `values` (with `times` and `breaks` as CHistoryTraces gives them) over [t0, t1] to the
// points a line `columns` pixels wide needs: per column and unbroken run, the lowest and the
// highest point in time order (one when they are the same), a level stretch by its two ends. One
// sample beyond each end is kept so that the line runs to the edges. Breaks and NaN values become
// a NaN point.
std::vector<TracePoint> ReduceTrace(std::span<const int64_t> times, std::span<const double> values,
                                    std::span<const uint8_t> breaks, double t0, double t1, int columns);

// The summary's width (an index into kSummaryWidthsMs) to draw `spanMs` with `columns` pixels: the
// widest that is no wider than a pixel; none where a pixel holds less than the narrowest, so that
// the samples themselves are drawn.
std::optional<size_t> SummaryWidthFor(double spanMs, int columns);

// The lowest and highest value among `points` (NaN separators left out); none when all are NaN.
std::optional<std::pair<double, double>> ValueRange(std::span<const TracePoint> points);

// A value scale with round steps (1, 2, 2.5 or 5 times a power of ten; the smallest that needs no
// more than `maxSteps` of them) that holds `range` (none: 0 to 1) with a little room;
// `wholeFromZero` starts it at 0 and keeps the steps whole, for rates and counts. `ticks` counts
// the scale's marks, both ends included.
struct ValueScale {
    double min = 0;
    double max = 1;
    int ticks = 2;

    bool operator==(const ValueScale&) const = default;
};
ValueScale NiceScale(std::optional<std::pair<double, double>> range, bool wholeFromZero, int maxSteps = 5);

}  // namespace xdsl
