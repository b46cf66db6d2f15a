// The charted quantities of a sample (margin, attenuation, rates, power and the error counters'
// deltas, each down and up) and their summary: per time bucket, at a few fixed widths, the
// lowest, highest and last value of each, the samples it holds and the periods without showtime
// that touch it, so that a chart of a month or a year reads thousands of rows instead of
// millions. The store keeps the summary beside the samples (written with them); the History
// view draws from it. Pure code, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "history/line_sample.h"

namespace xdsl {

// The charted quantities, in the order of the History view's traces.
enum class Trace : uint8_t {
    MarginDn,
    MarginUp,
    AttenDn,
    AttenUp,
    RateDn,
    RateUp,
    MaxRateDn,
    MaxRateUp,
    PowerDn,
    PowerUp,
    HecDn,
    HecUp,
    OcdDn,
    OcdUp,
    LcdDn,
    LcdUp,
};
inline constexpr size_t kTraceCount = 16;
// The quantities' names in the summary's columns (<name>_min, <name>_max, <name>_last).
inline constexpr std::array<std::string_view, kTraceCount> kTraceColumns = {
    "margin_dn", "margin_up", "atten_dn", "atten_up", "rate_dn", "rate_up", "max_rate_dn", "max_rate_up",
    "power_dn",  "power_up",  "hec_dn",   "hec_up",   "ocd_dn",  "ocd_up",  "lcd_dn",      "lcd_up"};
using TraceValues = std::array<double, kTraceCount>;

// Samples further apart than this (three polls missed) leave a gap between them.
inline constexpr int64_t kTraceGapMs = 10000;

// Works out the charted values of samples taken in time order. The error quantities are the
// counters' increases since the last known total (the export's rule, counter_deltas.h: a total
// that goes down starts a new baseline, a poll without a number leaves it), followed whatever the
// line's state; every value is NaN where the line was not in showtime.
class CTraceValues {
  public:
    TraceValues Next(bool showtime, const SampleNumbers& numbers);

  private:
    std::array<std::optional<double>, 6> m_baselines;
};

// The summary's bucket widths, each a multiple of the one before: a day or two is charted from the
// samples themselves, a month from half hours, a year from four hours.
inline constexpr std::array<int64_t, 3> kSummaryWidthsMs = {120000, 1800000, 14400000};

// One bucket of the summary: [index * width, (index + 1) * width) in UTC milliseconds.
struct SummaryBucket {
    int64_t index = 0;
    int64_t samples = 0;
    int64_t firstMs = 0;
    int64_t lastMs = 0;
    std::optional<int64_t> showLastMs;  // the last showtime sample in it
    // The stretch covered by the periods without showtime that end in the bucket: each runs from
    // the sample before a sample out of showtime or after a silence (or after one out of
    // showtime) to that sample. None when there are none.
    std::optional<int64_t> gapFromMs;
    std::optional<int64_t> gapToMs;
    // Per quantity the lowest, highest and last (latest sample's) value; NaN where it has none.
    TraceValues min;
    TraceValues max;
    TraceValues last;

    SummaryBucket();
    bool operator==(const SummaryBucket& other) const;
};

// Builds the buckets of every width from a recording's samples, handed on in time order. The
// buckets still open (the latest of each width) can be taken as they stand at any moment.
class CSummaryBuilder {
  public:
    void Add(int64_t timeMs, bool showtime, const SampleNumbers& numbers);
    void Add(const LineSample& sample);

    // Bucket `width` (an index into kSummaryWidthsMs) that has closed, or one still open.
    struct Row {
        size_t width = 0;
        SummaryBucket bucket;
    };
    // The buckets closed since the last call.
    std::vector<Row> TakeClosed();
    // The buckets still open, one per width (none before the first sample).
    std::vector<Row> Open() const;
    std::optional<int64_t> LastMs() const { return m_lastMs; }

  private:
    CTraceValues m_values;
    std::optional<int64_t> m_lastMs;
    bool m_lastShowtime = false;
    std::array<std::optional<SummaryBucket>, kSummaryWidthsMs.size()> m_open;
    std::vector<Row> m_closed;
};

}  // namespace xdsl
