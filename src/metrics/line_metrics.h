// The line as Prometheus metrics: what the exporter knows of the tester and its line at one
// moment, turned into metric families named by the Prometheus conventions (base units, "_total"
// for counters), each labelled with the port. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <prometheus/metric_family.h>
#include <string>
#include <vector>

#include "history/line_sample.h"

namespace xdsl {

// What the exporter holds of one tester. Times in milliseconds: `steady` ones from a monotonic
// clock (for the freshness rule), the UTC one for the timestamp metric.
struct LineSnapshot {
    std::string port;
    bool ready = false;                       // connected, and the tester answered the handshake
    int64_t readySteadyMs = 0;                // when it became ready
    std::optional<int64_t> refreshSteadyMs;   // the last statistics refresh of this connection
    std::optional<int64_t> lastRefreshUtcMs;  // the last statistics refresh of the run
    // The values of the last refresh; none when it carried none of its own (a line in training
    // answers without values, and right after a connect the map still holds the previous ones).
    std::optional<LineValues> values;
    std::vector<uint16_t> bits;  // the last bit table of the line's showtime; empty when none
    uint64_t refreshes = 0;      // statistics refreshes of the run
    uint64_t connects = 0;       // connections made ready in the run
};

// The families for `line` at `nowSteadyMs`. The tester counts as ready while it is and a refresh
// (or the connect, before the first one) is at most `timeoutMs` old. While it is not, or the line
// is not in showtime, only the state metrics and the exporter's own counters are given: no stale
// or idle line values. A value that is not a number is left out, never given as 0.
std::vector<prometheus::MetricFamily> LineMetrics(const LineSnapshot& line, int64_t nowSteadyMs, int64_t timeoutMs);

// The families in the Prometheus text exposition format.
std::string MetricsText(const std::vector<prometheus::MetricFamily>& families);

}  // namespace xdsl
