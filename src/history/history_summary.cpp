/*
 * Turns line samples taken in time order into charted values and folds those into time buckets of
 * three widths at once. Each sample passes through the value step once, which moves the counter
 * baselines on, and the result then goes into the open bucket of each width. A bucket closes only
 * when a later sample falls under another index, so closed rows pile up until they are taken,
 * while the open ones can be copied at any moment. NaN stands for "no value" throughout.
 */
#include "history/history_summary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace xdsl {
namespace {

// The order must match both the baselines' slots and the traces from HecDn on, because Next pairs
// them by position alone.
constexpr std::array<std::string_view, 6> kCounterSources = {"hec_dn", "hec_up", "ocd_dn",
                                                             "ocd_up", "lcd_dn", "lcd_up"};

double Number(const SampleNumbers& numbers, std::string_view key) {
    return numbers[static_cast<size_t>(KeyIndex(key))];
}

// The rate of the path in use: the other path's pair is "0" or absent.
double ActualRate(const SampleNumbers& numbers, std::string_view interleaved, std::string_view fast) {
    double a = Number(numbers, interleaved);
    double b = Number(numbers, fast);
    if (std::isnan(a) && std::isnan(b)) {
        return NAN;
    }
    // Adding works because the unused path contributes 0: 0 and 8000 give 8000, and so do NaN and
    // 8000.
    return (std::isnan(a) ? 0 : a) + (std::isnan(b) ? 0 : b);
}

// NaN equals NaN here: a quantity without values in both.
bool SameValues(const TraceValues& a, const TraceValues& b) {
    for (size_t k = 0; k < a.size(); ++k) {
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) {
            return false;
        }
    }
    return true;
}

}  // namespace

TraceValues CTraceValues::Next(bool showtime, const SampleNumbers& numbers) {
    std::array<double, 6> deltas;
    for (size_t k = 0; k < kCounterSources.size(); ++k) {
        double total = Number(numbers, kCounterSources[k]);
        std::optional<double>& baseline = m_baselines[k];
        deltas[k] = NAN;
        // An unusable total leaves the baseline alone, so the next good one spans the hole: totals
        // 5, 8, NaN, 12, 3, 4 give NaN, 3, NaN, 4, NaN, 1.
        if (std::isnan(total) || total < 0 || total != std::floor(total)) {
            continue;
        }
        if (baseline && total >= *baseline) {
            deltas[k] = total - *baseline;
        }
        baseline = total;
    }
    TraceValues values;
    // Baselines have already moved on by now, so an increase seen out of showtime is dropped, not
    // carried into the next showtime sample.
    auto put = [&](Trace trace, double value) { values[static_cast<size_t>(trace)] = showtime ? value : NAN; };
    put(Trace::MarginDn, Number(numbers, "zaosheng_dn"));
    put(Trace::MarginUp, Number(numbers, "zaosheng_up"));
    put(Trace::AttenDn, Number(numbers, "shuaijian_dn"));
    put(Trace::AttenUp, Number(numbers, "shuaijian_up"));
    put(Trace::RateDn, ActualRate(numbers, "jiaozhi_dn", "kuaisu_dn"));
    put(Trace::RateUp, ActualRate(numbers, "jiaozhi_up", "kuaisu_up"));
    put(Trace::MaxRateDn, Number(numbers, "max_dn"));
    put(Trace::MaxRateUp, Number(numbers, "max_up"));
    put(Trace::PowerDn, Number(numbers, "power_dn"));
    put(Trace::PowerUp, Number(numbers, "power_up"));
    for (size_t k = 0; k < deltas.size(); ++k) {
        put(static_cast<Trace>(static_cast<size_t>(Trace::HecDn) + k), deltas[k]);
    }
    return values;
}

SummaryBucket::SummaryBucket() {
    min.fill(NAN);
    max.fill(NAN);
    last.fill(NAN);
}

// Plain comparison of the arrays would make a bucket with any NaN unequal to its own copy.
bool SummaryBucket::operator==(const SummaryBucket& other) const {
    return index == other.index && samples == other.samples && firstMs == other.firstMs && lastMs == other.lastMs &&
           showLastMs == other.showLastMs && gapFromMs == other.gapFromMs && gapToMs == other.gapToMs &&
           SameValues(min, other.min) && SameValues(max, other.max) && SameValues(last, other.last);
}

void CSummaryBuilder::Add(const LineSample& sample) {
    Add(sample.timeMs, IsShowtime(sample.values), NumbersOf(sample.values));
}

void CSummaryBuilder::Add(int64_t timeMs, bool showtime, const SampleNumbers& numbers) {
    // Called once per sample, outside the width loop: a second call with the same totals would
    // yield deltas of 0.
    const TraceValues values = m_values.Next(showtime, numbers);
    // The line breaks at a sample out of showtime, at the first after one, and after a silence.
    const bool gap = !showtime || (m_lastMs && (!m_lastShowtime || timeMs - *m_lastMs > kTraceGapMs));
    const int64_t gapFrom = m_lastMs.value_or(timeMs);
    for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
        const int64_t index = timeMs / kSummaryWidthsMs[w];
        std::optional<SummaryBucket>& open = m_open[w];
        // Periods without samples produce no bucket; the index simply jumps.
        if (open && open->index != index) {
            m_closed.push_back({w, *open});
            open.reset();
        }
        if (!open) {
            open.emplace();
            open->index = index;
            open->firstMs = timeMs;
        }
        SummaryBucket& bucket = *open;
        ++bucket.samples;
        bucket.lastMs = timeMs;
        if (showtime) {
            bucket.showLastMs = timeMs;
        }
        if (gap) {
            // Several gaps merge into one stretch: 1000-6000 and 20000-25000 become 1000-25000.
            // The start may lie before the bucket's own.
            bucket.gapFromMs = std::min(bucket.gapFromMs.value_or(gapFrom), gapFrom);
            bucket.gapToMs = timeMs;
        }
        for (size_t k = 0; k < kTraceCount; ++k) {
            const double v = values[k];
            if (std::isnan(v)) {
                continue;
            }
            bucket.min[k] = std::isnan(bucket.min[k]) ? v : std::min(bucket.min[k], v);
            bucket.max[k] = std::isnan(bucket.max[k]) ? v : std::max(bucket.max[k], v);
            // Skipped NaNs leave this at the latest real number, which can be older than lastMs.
            bucket.last[k] = v;
        }
    }
    // Updated last, since the gap test above needs the previous sample's time and state.
    m_lastMs = timeMs;
    m_lastShowtime = showtime;
}

std::vector<CSummaryBuilder::Row> CSummaryBuilder::TakeClosed() {
    return std::exchange(m_closed, {});
}

std::vector<CSummaryBuilder::Row> CSummaryBuilder::Open() const {
    std::vector<Row> rows;
    for (size_t w = 0; w < m_open.size(); ++w) {
        if (m_open[w]) {
            // A copy: the bucket keeps growing, and its final form comes later through TakeClosed
            // under the same width and index.
            rows.push_back({w, *m_open[w]});
        }
    }
    return rows;
}

}  // namespace xdsl
