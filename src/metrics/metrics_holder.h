// The exporter's view of one tester: the polling loop tells it of connects, drops and refreshes
// on its own thread, and the HTTP server's threads collect the metrics from it at each scrape
// (LineMetrics, at the moment of the scrape, so a silent tester turns not ready without a poll).
// Thread-safe; the clocks are injected so that the freshness rule is tested without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <prometheus/collectable.h>
#include <string>
#include <vector>

#include "metrics/line_metrics.h"

namespace xdsl {

class CMetricsHolder : public prometheus::Collectable {
  public:
    struct Clocks {
        std::function<int64_t()> steadyMs;
        std::function<int64_t()> utcMs;
    };
    static Clocks SystemClocks();

    CMetricsHolder(std::string port, std::chrono::seconds timeout, Clocks clocks = SystemClocks());

    // The tester on the port is ready: what a previous connection left is forgotten.
    void Connected();
    // The link has dropped (or the run is ending): the tester is not ready.
    void Disconnected();
    // A statistics refresh; `values` none when it carried no values of its own (the map was left
    // as it was).
    void Stats(std::optional<LineValues> values);
    // A bit-table refresh; kept only while the line is in showtime.
    void Bits(std::vector<uint16_t> bits);

    std::vector<prometheus::MetricFamily> Collect() const override;
    LineSnapshot Snapshot() const;

  private:
    const std::chrono::seconds m_timeout;
    const Clocks m_clocks;
    mutable std::mutex m_lock;  // guards m_line: the loop writes it, scrapes read it
    LineSnapshot m_line;
};

}  // namespace xdsl
