#include "link/send_queue.h"

#include <new>

namespace xdsl {

bool CSendQueue::Push(const uint8_t* data, int length) {
    if (data == nullptr || length <= 0) {
        return false;
    }
    try {
        std::vector<uint8_t> block(data, data + length);
        if (m_blocks.size() >= kMaxBlocks && !Pop()) {
            return false;
        }
        m_blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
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
    m_blocks.pop_front();
    return true;
}

void CSendQueue::Clear() {
    m_blocks.clear();
}

}  // namespace xdsl
