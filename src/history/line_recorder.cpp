/*
 * Turns refreshes into calls on the writer: BeginRecording once, then samples and bit tables, then
 * EndRecording. A recording opens lazily, when StampForRecording first runs after a connection;
 * both Record methods do their duplicate or interval check before asking it for a stamp, so a
 * dropped refresh opens nothing. Times come from the injected clock.
 */
#include "history/line_recorder.h"

namespace xdsl {

int64_t SystemUtcMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

CLineRecorder::CLineRecorder(CHistoryWriter& writer, UtcClock clock) : m_writer(writer), m_clock(std::move(clock)) {}

CLineRecorder::~CLineRecorder() {
    EndConnection();
}

void CLineRecorder::BeginConnection(const std::string& port, std::optional<uint64_t> valuesAtConnect) {
    EndConnection();
    m_lastRefresh = valuesAtConnect;
    m_port = port;
    m_connectedMs = m_clock();
    m_connected = true;
}

void CLineRecorder::EndConnection() {
    if (m_recording) {
        // Never earlier than the last stamp, even when the clock was set back.
        m_writer.EndRecording(std::max(m_clock(), m_lastStampMs));
    }
    m_connected = false;
    m_recording = false;
    m_bitsKept = false;
}

int64_t CLineRecorder::StampForRecording() {
    int64_t now = m_clock();
    if (!m_connected) {
        // Refreshes without a connection made here (a view tested on its own): one recording
        // from the first of them.
        m_port.clear();
        m_connectedMs = now;
        m_connected = true;
    }
    if (!m_recording) {
        m_writer.BeginRecording(m_port, m_connectedMs);
        m_recording = true;
        // One below the connection time, so the first stamp may equal it: connected at 1000 with
        // the clock still at 1000 gives max(1000, 999 + 1) = 1000.
        m_lastStampMs = m_connectedMs - 1;
    }
    m_lastStampMs = std::max(now, m_lastStampMs + 1);
    return m_lastStampMs;
}

void CLineRecorder::RecordStats(const LineValues& values, std::optional<uint64_t> refresh) {
    if (refresh) {
        if (refresh == m_lastRefresh) {
            return;
        }
        m_lastRefresh = refresh;
    }
    int64_t stamp = StampForRecording();
    m_writer.AddSample(LineSample{stamp, values});
}

void CLineRecorder::RecordBits(const std::vector<uint16_t>& bits) {
    int64_t now = m_clock();
    // Without now >= m_lastBitsMs, a clock set back would hold tables off until it caught up.
    if (m_recording && m_bitsKept && now >= m_lastBitsMs && now - m_lastBitsMs < kBitsInterval.count()) {
        return;
    }
    int64_t stamp = StampForRecording();
    m_lastBitsMs = now;
    m_bitsKept = true;
    m_writer.AddBits(BitTable{stamp, bits});
}

}  // namespace xdsl
