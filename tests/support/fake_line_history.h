// A line history for view tests: records what the views hand on, stores nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/line_recorder.h"

namespace xdsl::test {

// Calls are kept in the order they came, repeats included, so a test can check how often and in
// what order a view handed something on.
class CFakeLineHistory final : public ILineHistory {
  public:
    struct Stats {
        LineValues values;
        uint64_t refresh;
    };

    void RecordStats(const LineValues& values, uint64_t refresh) override { m_stats.push_back({values, refresh}); }
    void RecordBits(const std::vector<uint16_t>& bits) override { m_bits.push_back(bits); }
    // Constantly true, whatever was recorded, while the path and the live recording stay default
    // values.
    bool IsRecording() const override { return true; }
    std::string DatabasePath() const override { return {}; }
    CHistoryWriter::Live LiveRecording() const override { return {}; }

    const std::vector<Stats>& StatsHandedOn() const { return m_stats; }
    const std::vector<std::vector<uint16_t>>& BitsHandedOn() const { return m_bits; }

  private:
    std::vector<Stats> m_stats;
    std::vector<std::vector<uint16_t>> m_bits;
};

}  // namespace xdsl::test
