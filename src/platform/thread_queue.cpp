#include "platform/thread_queue.h"

#include <chrono>

namespace xdsl {
namespace {

// About the time a few dozen posts take; far below any delay that a reader of the queue could notice.
constexpr auto kBusyPause = std::chrono::microseconds(1);

}  // namespace

void CThreadQueue::Post(const Message& msg) {
    PostBatch(std::span<const Message>(&msg, 1));
}

void CThreadQueue::PostBatch(std::span<const Message> msgs) {
    if (msgs.empty()) {
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_shared.insert(m_shared.end(), msgs.begin(), msgs.end());
        wake = m_waiting;
    }
    if (wake) {
        m_cv.notify_one();
    }
}

bool CThreadQueue::RefillLocked() {
    if (m_shared.empty()) {
        return false;
    }
    m_batch.swap(m_shared);
    return true;
}

void CThreadQueue::PauseIfBusy() {
    if (!m_busy) {
        return;
    }
    auto until = std::chrono::steady_clock::now() + kBusyPause;
    while (std::chrono::steady_clock::now() < until) {
        // Reading the clock paces the loop; the lock stays with the posters meanwhile.
    }
}

Message CThreadQueue::Get() {
    if (m_batch.empty()) {
        PauseIfBusy();
        std::unique_lock lock(m_mutex);
        m_busy = !m_shared.empty();
        m_waiting = true;
        m_cv.wait(lock, [this] { return !m_shared.empty(); });
        m_waiting = false;
        RefillLocked();
    }
    Message msg = m_batch.front();
    m_batch.pop_front();
    return msg;
}

std::optional<Message> CThreadQueue::GetFor(std::chrono::milliseconds timeout) {
    if (m_batch.empty()) {
        PauseIfBusy();
        std::unique_lock lock(m_mutex);
        m_busy = !m_shared.empty();
        m_waiting = true;
        bool got = m_cv.wait_for(lock, timeout, [this] { return !m_shared.empty(); });
        m_waiting = false;
        if (!got) {
            return std::nullopt;
        }
        RefillLocked();
    }
    Message msg = m_batch.front();
    m_batch.pop_front();
    return msg;
}

std::optional<Message> CThreadQueue::Peek() {
    if (m_batch.empty()) {
        std::lock_guard lock(m_mutex);
        if (!RefillLocked()) {
            return std::nullopt;
        }
    }
    return m_batch.front();
}

}  // namespace xdsl
