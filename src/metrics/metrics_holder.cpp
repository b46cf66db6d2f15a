/*
 * Keeps one LineSnapshot current from connect, drop and refresh events, and turns a copy of it
 * into metric families on demand. Values and bits belong to one connection and are dropped at both
 * its ends, while the run's counters and the last UTC refresh time carry on. Stats has to come
 * before Bits, because a bit table is taken only if the stored values are in showtime.
 */
#include "metrics/metrics_holder.h"

namespace xdsl {

CMetricsHolder::Clocks CMetricsHolder::SystemClocks() {
    using namespace std::chrono;
    return {[] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); },
            [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); }};
}

CMetricsHolder::CMetricsHolder(std::string port, std::chrono::seconds timeout, Clocks clocks)
    : m_timeout(timeout), m_clocks(std::move(clocks)) {
    m_line.port = std::move(port);
}

void CMetricsHolder::Connected() {
    const int64_t now = m_clocks.steadyMs();
    std::lock_guard lock(m_lock);
    m_line.ready = true;
    m_line.readySteadyMs = now;
    // With no refresh yet, the freshness rule counts from readySteadyMs.
    m_line.refreshSteadyMs.reset();
    m_line.values.reset();
    m_line.bits.clear();
    ++m_line.connects;
}

void CMetricsHolder::Disconnected() {
    std::lock_guard lock(m_lock);
    m_line.ready = false;
    m_line.values.reset();
    m_line.bits.clear();
}

void CMetricsHolder::Stats(std::optional<LineValues> values) {
    const int64_t steady = m_clocks.steadyMs();
    const int64_t utc = m_clocks.utcMs();
    std::lock_guard lock(m_lock);
    m_line.refreshSteadyMs = steady;
    m_line.lastRefreshUtcMs = utc;
    ++m_line.refreshes;
    // Looked at before `values` is moved from below.
    if (!values || !IsShowtime(*values)) {
        m_line.bits.clear();  // the table of a showtime that has ended
    }
    m_line.values = std::move(values);
}

void CMetricsHolder::Bits(std::vector<uint16_t> bits) {
    std::lock_guard lock(m_lock);
    if (m_line.values && IsShowtime(*m_line.values)) {
        m_line.bits = std::move(bits);
    }
}

std::vector<prometheus::MetricFamily> CMetricsHolder::Collect() const {
    const int64_t now = m_clocks.steadyMs();
    const int64_t timeoutMs = std::chrono::milliseconds(m_timeout).count();
    // The lock is held just for the copy, so building the families does not hold up the polling
    // loop.
    return LineMetrics(Snapshot(), now, timeoutMs);
}

LineSnapshot CMetricsHolder::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_line;
}

}  // namespace xdsl
