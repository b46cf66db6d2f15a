/*
 * Keeps outgoing blocks in order and overwrites the bytes of each before its memory is given up,
 * since freeing a vector alone would leave them readable there.
 */
#include "link/send_queue.h"

#include <new>

#include "link/wipe.h"

namespace xdsl {

CSendQueue::~CSendQueue() {
    Clear();
}

bool CSendQueue::Push(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0) {
        return false;
    }
    std::vector<uint8_t> block;
    try {
        // Copied before the oldest block is dropped, so a failed copy loses nothing. At 101
        // blocks, Pop leaves 100 and the new one makes 101 again.
        block.assign(data, data + length);
        if (m_blocks.size() >= kMaxBlocks && !Pop()) {
            WipeBytes(block);
            return false;
        }
        m_blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        WipeBytes(block);
        return false;
    }
    return true;
}

const std::vector<uint8_t>* CSendQueue::Head() const {
    return m_blocks.empty() ? nullptr : &m_blocks.front();
}

bool CSendQueue::Pop() {
    if (m_blocks.empty()) {
        return false;
    }
    WipeBytes(m_blocks.front());
    m_blocks.pop_front();
    return true;
}

void CSendQueue::Clear() {
    for (std::vector<uint8_t>& block : m_blocks) {
        WipeBytes(block);
    }
    m_blocks.clear();
}

}  // namespace xdsl
