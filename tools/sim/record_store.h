#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace xdsltm::sim {

inline constexpr int kRecordCount = 50;
inline constexpr std::size_t kRecordFrameSize = 441;

// The test records the tester holds, each kept as the complete type-2 frame that answers its request.
// Records beyond the filled count are empty: blank text fields and no bit loading. Without `marksInside` no
// frame holds an end mark before its last byte; with it every filled record loads two neighbouring tones
// with 3 and 14 bits (the byte 0x3E) and every fifth record carries 0x3E as the low byte of its checksum.
class RecordStore {
  public:
    RecordStore(std::uint64_t seed, int filledCount, bool marksInside = false);

    // Frame of record number 1 to kRecordCount.
    std::span<const std::uint8_t> Frame(int number) const;

  private:
    std::array<std::vector<std::uint8_t>, kRecordCount> m_frames;
};

}  // namespace xdsltm::sim
