/*
 * Samples or summary buckets become parallel arrays of times, trace values and break flags, with
 * times strictly rising. Assign and Append share AppendPoint, while AssignBuckets fills the same
 * arrays and leaves the showtime state ready for samples appended later. Gaps are stored once they
 * close, and Gaps() adds the one still open. The free functions serve the drawing: ReduceTrace
 * thins a trace to the pixel columns, ValueRange finds its extremes and NiceScale turns such a
 * range into axis limits.
 */
#include "views/history_traces.h"

#include <algorithm>
#include <cmath>

namespace xdsl {

void CHistoryTraces::Clear() {
    *this = CHistoryTraces();
}

void CHistoryTraces::Assign(const SampleSeries& series) {
    Clear();
    m_times.reserve(series.Size());
    m_breaks.reserve(series.Size());
    for (auto& values : m_values) {
        values.reserve(series.Size());
    }
    SampleNumbers numbers;
    // The loop below starts at key 2, so the first two numbers stay NaN for each sample.
    numbers.fill(NAN);
    for (size_t i = 0; i < series.Size(); ++i) {
        for (size_t k = 2; k < kStatsKeys.size(); ++k) {
            numbers[k] = series.numbers[k][i];
        }
        AppendPoint(series.timeMs[i], series.showtime[i] != 0, numbers);
    }
}

bool CHistoryTraces::Append(const LineSample& sample) {
    return AppendPoint(sample.timeMs, IsShowtime(sample.values), NumbersOf(sample.values));
}

bool CHistoryTraces::AppendPoint(int64_t time, bool showtime, const SampleNumbers& numbers) {
    // A repeated or older time is refused before any state changes, counter baselines included.
    // The binary searches in Nearest and ReduceTrace need rising times.
    if (!m_times.empty() && time <= m_times.back()) {
        return false;
    }
    // The counters follow the same baseline rule as the export (counter_deltas.h), whatever the
    // state: an idle line's "0" is a new baseline.
    const TraceValues values = m_traceValues.Next(showtime, numbers);

    // Must be worked out before the state below is updated. A gap runs from the last showtime
    // sample, not from the first one that was down: showtime at 0, down at 3000 and showtime at
    // 6000 give the gap 0 to 6000.
    bool gapBefore = !m_lastShowtime || m_downSince || time - *m_lastShowtime > kGapMs;
    if (showtime) {
        if (m_lastShowtime && gapBefore) {
            m_closedGaps.push_back({*m_lastShowtime, time});
        } else if (!m_lastShowtime && m_downSince) {
            // The recording began with the line down, so the gap starts at its first sample;
            // m_downSince being set means there is one.
            m_closedGaps.push_back({m_times.front(), time});
        }
        m_lastShowtime = time;
        m_downSince = false;
    } else {
        m_downSince = true;
    }
    for (size_t k = 0; k < kTraceCount; ++k) {
        m_values[k].push_back(values[k]);
    }
    m_breaks.push_back(showtime && gapBefore ? 1 : 0);
    m_times.push_back(time);
    ++m_samples;
    return true;
}

void CHistoryTraces::AssignBuckets(std::span<const SummaryBucket> buckets) {
    Clear();
    m_fromBuckets = true;
    m_times.reserve(buckets.size() * 3);
    m_breaks.reserve(buckets.size() * 3);
    for (auto& values : m_values) {
        values.reserve(buckets.size() * 3);
    }
    for (const SummaryBucket& bucket : buckets) {
        m_samples += bucket.samples;
        if (bucket.gapFromMs) {
            // Gaps that touch or overlap run together.
            if (!m_closedGaps.empty() && *bucket.gapFromMs <= m_closedGaps.back().end) {
                m_closedGaps.back().end = std::max(m_closedGaps.back().end, *bucket.gapToMs);
            } else {
                m_closedGaps.push_back({*bucket.gapFromMs, *bucket.gapToMs});
            }
        }
        // Lowest, highest, last: three points in the bucket's time, fewer when it is too short.
        const int64_t first = std::max(bucket.firstMs, m_times.empty() ? bucket.firstMs : m_times.back() + 1);
        const int64_t last = std::max(bucket.lastMs, first);
        const std::array<int64_t, 3> times = {first, first + (last - first) / 2, last};
        const std::array<const TraceValues*, 3> values = {&bucket.min, &bucket.max, &bucket.last};
        bool breakHere = bucket.gapFromMs.has_value();
        for (size_t p = 0; p < 3; ++p) {
            // A bucket whose first and last times are equal keeps just its first point.
            if (!m_times.empty() && times[p] <= m_times.back()) {
                continue;
            }
            for (size_t k = 0; k < kTraceCount; ++k) {
                m_values[k].push_back((*values[p])[k]);
            }
            m_breaks.push_back(breakHere ? 1 : 0);
            // The gap lies before the bucket, so only the first point kept breaks the line.
            breakHere = false;
            m_times.push_back(times[p]);
        }
    }
    if (!buckets.empty()) {
        // Where the samples left the line, for the live samples that follow and the open gap.
        for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) {
            if (it->showLastMs) {
                m_lastShowtime = *it->showLastMs;
                break;
            }
        }
        m_downSince = !buckets.back().showLastMs || *buckets.back().showLastMs < buckets.back().lastMs;
        // The open gap at the end is Gaps()'s; a closed one that reaches the end stays closed
        // only up to the last showtime sample.
        if (m_downSince && !m_closedGaps.empty() && m_closedGaps.back().end >= buckets.back().lastMs) {
            // With the last showtime sample at 4000, a gap from 1000 to 9000 is cut to end at
            // 4000. If it starts at or after that sample it is dropped, or Gaps() would report the
            // same stretch twice.
            if (m_lastShowtime && m_closedGaps.back().start < *m_lastShowtime) {
                m_closedGaps.back().end = *m_lastShowtime;
            } else {
                m_closedGaps.pop_back();
            }
        }
    }
}

std::vector<TimeSpan> CHistoryTraces::Gaps(std::optional<int64_t> until) const {
    std::vector<TimeSpan> gaps = m_closedGaps;
    if (m_times.empty()) {
        return gaps;
    }
    int64_t last = m_times.back();
    // A time before the last sample does not shorten the gap.
    int64_t end = std::max(last, until.value_or(last));
    if (!m_lastShowtime) {
        gaps.push_back({m_times.front(), end});
    } else if (m_downSince || end - *m_lastShowtime > kGapMs) {
        gaps.push_back({*m_lastShowtime, end});
    }
    return gaps;
}

std::optional<size_t> CHistoryTraces::Nearest(double t) const {
    if (m_times.empty()) {
        return std::nullopt;
    }
    auto it = std::lower_bound(m_times.begin(), m_times.end(), t,
                               [](int64_t time, double value) { return static_cast<double>(time) < value; });
    if (it == m_times.end()) {
        return m_times.size() - 1;
    }
    size_t index = static_cast<size_t>(it - m_times.begin());
    // Only a strictly nearer earlier sample wins, so a tie goes to the later one: between 1000 and
    // 4000, 2400 picks the first and 2500 the second.
    if (index > 0 && t - static_cast<double>(m_times[index - 1]) < static_cast<double>(*it) - t) {
        --index;
    }
    return index;
}

// Keeps the lowest and highest sample of each run within a pixel column, so short spikes survive,
// and marks breaks in the line with NaN points. The three spans run in parallel and the times must
// rise.
std::vector<TracePoint> ReduceTrace(std::span<const int64_t> times, std::span<const double> values,
                                    std::span<const uint8_t> breaks, double t0, double t1, int columns) {
    std::vector<TracePoint> points;
    if (times.empty() || columns <= 0 || !(t1 > t0)) {
        return points;
    }
    auto before = [](double value, int64_t time) { return value < static_cast<double>(time); };
    // One sample beyond each end, so that the line reaches the edges.
    size_t first = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t0, before) - times.begin());
    first = first > 0 ? first - 1 : 0;
    size_t last = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t1, before) - times.begin());
    // The end is exclusive. For times 0, 3000, 6000 and 9000 and a range of 4000 to 7000, the
    // samples from 3000 to 9000 are taken.
    last = std::min(last + 1, times.size());
    points.reserve(std::min<size_t>(last - first, static_cast<size_t>(columns) * 4 + 8));

    const double columnWidth = (t1 - t0) / columns;
    // The run gathered in the current column: its lowest and highest point.
    bool open = false;
    int64_t column = 0;
    TracePoint low, high;
    bool lineGoesOn = false;  // a point has been put out since the last break
    auto put = [&](const TracePoint& point) {
        size_t n = points.size();
        // When one sample is both lowest and highest, flush puts it twice and the second is
        // dropped here.
        if (n > 0 && !std::isnan(points[n - 1].v) && points[n - 1].t == point.t) {
            return;
        }
        // A level stretch needs only its two ends.
        if (n >= 2 && points[n - 1].v == point.v && points[n - 2].v == point.v) {
            points[n - 1] = point;
            return;
        }
        points.push_back(point);
    };
    auto flush = [&] {
        if (!open) {
            return;
        }
        // The earlier point goes first, or the line would run backwards in time.
        put(low.t <= high.t ? low : high);
        put(low.t <= high.t ? high : low);
        open = false;
    };
    auto breakLine = [&] {
        flush();
        // A row of missing values leaves one marker, and missing values at the start leave none.
        // The flush above has put out the open run, so there is a last point whose time the marker
        // can take.
        if (lineGoesOn) {
            points.push_back({points.back().t, NAN});
            lineGoesOn = false;
        }
    };
    for (size_t i = first; i < last; ++i) {
        double v = values[i];
        // A NaN only ends the line, while a flagged sample with a value ends it and starts the
        // next piece.
        if (std::isnan(v) || breaks[i]) {
            breakLine();
            if (std::isnan(v)) {
                continue;
            }
        }
        const auto t = static_cast<double>(times[i]);
        // Rounding down, not towards zero, keeps the sample before t0 in a negative column, apart
        // from those in column 0. With 100 ms columns from t0 = 0, -50 falls in column -1 and 250
        // in column 2.
        auto c = static_cast<int64_t>(std::floor((t - t0) / columnWidth));
        if (open && c != column) {
            flush();
        }
        TracePoint point{t, v};
        if (!open) {
            open = true;
            column = c;
            low = high = point;
        }
        if (v < low.v) {
            low = point;
        }
        if (v > high.v) {
            high = point;
        }
        lineGoesOn = true;
    }
    flush();
    return points;
}

std::optional<size_t> SummaryWidthFor(double spanMs, int columns) {
    const double perPixel = spanMs / std::max(columns, 1);
    std::optional<size_t> width;
    for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
        // The last width no greater than one pixel's time wins, which is the widest as long as the
        // table rises. A day over 1000 columns is 86,400 ms per pixel; if every width is greater,
        // the result is none and the samples are to be drawn.
        if (static_cast<double>(kSummaryWidthsMs[w]) <= perPixel) {
            width = w;
        }
    }
    return width;
}

std::optional<std::pair<double, double>> ValueRange(std::span<const TracePoint> points) {
    std::optional<std::pair<double, double>> range;
    for (const TracePoint& point : points) {
        // Break markers carry no value; a trace with nothing else has no range.
        if (std::isnan(point.v)) {
            continue;
        }
        if (!range) {
            range = std::pair{point.v, point.v};
        } else {
            range->first = std::min(range->first, point.v);
            range->second = std::max(range->second, point.v);
        }
    }
    return range;
}

ValueScale NiceScale(std::optional<std::pair<double, double>> range, bool wholeFromZero, int maxSteps) {
    maxSteps = std::max(maxSteps, 1);
    double low = range ? range->first : 0;
    double high = range ? range->second : 1;
    if (wholeFromZero) {
        low = 0;
        high = std::max(high, 1.0);
    } else if (high - low < 1e-9) {
        // A level trace gets room on both sides, so a constant 5 is scaled from 4 to 6 before
        // rounding, and the logarithm below does not get zero.
        low -= 1;
        high += 1;
    } else {
        double room = (high - low) * 0.05;
        low -= room;
        high += room;
    }
    // The round steps in turn, from the one nearest to an even share, until the scale holds the
    // range in no more than `maxSteps` of them.
    static constexpr double kMultiples[] = {1, 2, 2.5, 5};
    // For 0 to 37 from zero in at most 4 steps, an even share is 9.25 and the magnitude 1. Steps
    // 1, 2 and 5 need too many, 2.5 is not whole, and 10 fits: the scale is 0 to 40 with 5 ticks.
    double magnitude = std::pow(10.0, std::floor(std::log10((high - low) / maxSteps)));
    for (int k = 0;; ++k) {
        double multiple = kMultiples[k % 4];
        double step = multiple * magnitude * std::pow(10.0, k / 4);
        if (wholeFromZero && (step < 1 || step != std::floor(step))) {
            continue;
        }
        ValueScale scale;
        scale.min = std::floor(low / step) * step;
        scale.max = std::ceil(high / step) * step;
        if (scale.max <= scale.min) {
            scale.max = scale.min + step;
        }
        // Rounding absorbs the small error of fractional steps; the added one counts the tick at
        // the other end.
        scale.ticks = static_cast<int>(std::lround((scale.max - scale.min) / step)) + 1;
        if (scale.ticks - 1 <= maxSteps) {
            return scale;
        }
    }
}

}  // namespace xdsl
