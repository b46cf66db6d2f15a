#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace xdsltm::sim {

inline constexpr int kRecordCount = 50;
inline constexpr std::size_t kRecordFrameSize = 441;

// The test records the tester holds, each kept as the complete type-2 frame that answers its request.
// Records beyond the filled count are empty: blank text fields and no bit loading.
class RecordStore {
  public:
    RecordStore(std::uint64_t seed, int filledCount);

    // Frame of record number 1 to kRecordCount.
    std::span<const std::uint8_t> Frame(int number) const;

  private:
    std::array<std::vector<std::uint8_t>, kRecordCount> m_frames;
};

}  // namespace xdsltm::sim
