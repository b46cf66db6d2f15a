// What the statistics views and the command-line loop hand their refreshes to, and the recorder
// that turns them into recordings: one per connection, begun with the first refresh after the
// connection was made (so a connection that is never polled leaves no empty recording), ended
// when the connection ends. Bit tables are kept at most one a minute.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/history_writer.h"
#include "history/line_sample.h"

namespace xdsl {

// The seam between a window that polls and the history. UI thread only; every call returns at
// once (the values go to the writer thread) and never fails: a history that cannot record drops
// them.
class ILineHistory {
  public:
    virtual ~ILineHistory() = default;
    // One statistics refresh: the 24 values as the value map held them, and the map's change
    // number (CLinkManager::ValuesGeneration), which tells a reply that left the values as they
    // were (a line in training) from a new one: that refresh is not stored again.
    virtual void RecordStats(const LineValues& values, uint64_t refresh) = 0;
    // One bit-table refresh.
    virtual void RecordBits(const std::vector<uint16_t>& bits) = 0;
    // Whether refreshes handed on now are stored (recording is on and the database works).
    virtual bool IsRecording() const = 0;
    // The database that past recordings are read from; empty when there is none.
    virtual std::string DatabasePath() const = 0;
    // The recording going on (see CHistoryWriter::Live); inactive when nothing is recorded.
    virtual CHistoryWriter::Live LiveRecording() const = 0;
};

// UTC milliseconds since 1970.
using UtcClock = std::function<int64_t()>;
int64_t SystemUtcMs();

// Keeps the recordings of one writer. Owned by whoever owns the writer; the owner's thread only.
class CLineRecorder {
  public:
    static constexpr std::chrono::milliseconds kBitsInterval{60000};

    // `writer` outlives the recorder.
    explicit CLineRecorder(CHistoryWriter& writer, UtcClock clock = SystemUtcMs);
    // Ends the recording going on.
    ~CLineRecorder();
    CLineRecorder(const CLineRecorder&) = delete;
    CLineRecorder& operator=(const CLineRecorder&) = delete;

    // A connection to `port` was made now: the recording going on ends, the next refresh begins
    // a new one. `valuesAtConnect` is the value map's change number now: refreshes that still
    // carry it hold what the previous connection left, and are not stored.
    void BeginConnection(const std::string& port, std::optional<uint64_t> valuesAtConnect = std::nullopt);
    // The connection has ended: the recording going on (if any) ends now.
    void EndConnection();

    // A refresh outside any connection begun here starts a recording with an empty port. Sample
    // times only grow within a recording (a clock set back gives the next millisecond), so no two
    // samples of a recording share a time. A `refresh` number equal to the last one seen (see
    // ILineHistory) is not stored; without one every call is.
    void RecordStats(const LineValues& values, std::optional<uint64_t> refresh = std::nullopt);
    // Stored when at least a minute has passed since the last table kept in this recording.
    void RecordBits(const std::vector<uint16_t>& bits);

  private:
    // Begins the recording of the connection if it has not begun; returns the time to stamp.
    int64_t StampForRecording();

    CHistoryWriter& m_writer;
    UtcClock m_clock;
    std::string m_port;
    int64_t m_connectedMs = 0;
    bool m_connected = false;  // a connection was made and has not ended
    bool m_recording = false;  // its recording has begun in the writer
    int64_t m_lastStampMs = 0;
    int64_t m_lastBitsMs = 0;
    bool m_bitsKept = false;
    std::optional<uint64_t> m_lastRefresh;
};

}  // namespace xdsl
