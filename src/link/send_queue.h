// First-in first-out list of outgoing byte blocks, at most 101 (the oldest is dropped for a new one).
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace xdsl {

// Owned by the link manager, which guards it with its link lock; not thread-safe on its own. A
// block may hold the settings password, so every block is wiped as it leaves (taken, dropped,
// cleared or destroyed with the queue).
class CSendQueue {
  public:
    static constexpr size_t kMaxBlocks = 101;

    CSendQueue() = default;
    ~CSendQueue();
    CSendQueue(const CSendQueue&) = delete;
    CSendQueue& operator=(const CSendQueue&) = delete;

    // Copies the block to the end; fails for missing data or a length of 0 or less, and when
    // memory runs out (nothing changes then). A full queue first drops its oldest block.
    bool Push(const uint8_t* data, int length);
    // The oldest block, left in place, or nullptr.
    const std::vector<uint8_t>* Head() const;
    // Removes the oldest block; false on an empty queue.
    bool Pop();
    void Clear();
    size_t Count() const { return m_blocks.size(); }

  private:
    std::deque<std::vector<uint8_t>> m_blocks;
};

}  // namespace xdsl
