/*
 * Passes messages from many threads to one owner through two lists. Posters append to m_shared
 * under m_mutex; the owner reads m_batch by index without the lock and swaps the lists when its
 * batch is used up. Posts, refills and Close keep the counts up to date under the lock, and each
 * point where they fall also checks whether a producer waiting for room is due its signal.
 */
#include "platform/thread_queue.h"

namespace xdsl {

bool CThreadQueue::Post(const Message& msg) {
    return PostBatch(std::span<const Message>(&msg, 1));
}

bool CThreadQueue::PostBatch(std::span<const Message> msgs) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return false;
        }
        for (const Message& msg : msgs) {
            m_shared.entries.push_back(Entry{msg, 0});
        }
        m_shared.count += msgs.size();
        // m_ownerWaiting changes under the same lock, so either the owner sees the new entries
        // before it sleeps or this post sees it asleep; no wake is lost. Notifying after the
        // unlock spares the owner from waking into a held mutex.
        wake = m_ownerWaiting && !msgs.empty();
    }
    if (wake) {
        m_cv.notify_one();
    }
    return true;
}

std::optional<size_t> CThreadQueue::PostBytes(uint32_t message, std::span<const uint8_t> bytes, intptr_t lParam) {
    bool wake = false;
    size_t waiting = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return std::nullopt;
        }
        // An empty burst must not be stored: a run of 0 marks a plain message.
        if (!bytes.empty()) {
            m_shared.entries.push_back(Entry{Message{message, 0, lParam}, bytes.size()});
            m_shared.bytes.insert(m_shared.bytes.end(), bytes.begin(), bytes.end());
            m_shared.count += bytes.size();
        }
        waiting = m_shared.count + m_batchCounted;
        wake = m_ownerWaiting && !bytes.empty();
    }
    if (wake) {
        m_cv.notify_one();
    }
    return waiting;
}

void CThreadQueue::SignalRoomIfDueLocked() {
    if (m_roomMark && (m_closed || m_shared.count + m_batchCounted <= *m_roomMark)) {
        // Clearing the mark makes the signal fire once per arming.
        m_roomMark.reset();
        m_room.Signal();
    }
}

void CThreadQueue::RefillLocked() {
    m_batch.Clear();
    m_nextEntry = 0;
    m_nextByte = 0;
    m_runEnd = 0;
    m_batch.Swap(m_shared);  // the shared list keeps the old batch's storage for the next posts
    // The old batch counts as handled from here: with 5 posted and 8 in the old batch, the number
    // waiting drops from 13 to 5.
    m_batchCounted = m_batch.count;
    SignalRoomIfDueLocked();
}

std::optional<Message> CThreadQueue::TakeFromBatch() {
    if (m_nextByte != m_runEnd) {
        return TakeRunByte();
    }
    if (m_nextEntry == m_batch.entries.size()) {
        return std::nullopt;
    }
    const Entry& entry = m_batch.entries[m_nextEntry++];
    if (entry.run == 0) {
        return entry.msg;
    }
    m_runShape = entry.msg;
    // Bursts lie in the byte list in entry order, so m_nextByte already stands at this one's first
    // byte.
    m_runEnd = m_nextByte + entry.run;
    return TakeRunByte();
}

Message CThreadQueue::GetSlow() {
    while (true) {
        if (auto msg = TakeFromBatch()) {
            return *msg;
        }
        std::unique_lock lock(m_mutex);
        if (m_shared.Empty()) {
            // Coming back for more means the batch is handled. Without this, a producer waiting
            // for room could stay blocked while the owner sleeps.
            m_batchCounted = 0;
            SignalRoomIfDueLocked();
            m_ownerWaiting = true;
            m_cv.wait(lock, [this] { return !m_shared.Empty(); });
            m_ownerWaiting = false;
        }
        RefillLocked();
    }
}

std::optional<Message> CThreadQueue::GetFor(std::chrono::milliseconds timeout) {
    while (true) {
        if (auto msg = TakeFromBatch()) {
            return msg;
        }
        std::unique_lock lock(m_mutex);
        if (m_shared.Empty()) {
            m_batchCounted = 0;
            SignalRoomIfDueLocked();
            if (timeout <= std::chrono::milliseconds(0)) {
                return std::nullopt;  // a look only: no wait on the condition
            }
            m_ownerWaiting = true;
            bool got = m_cv.wait_for(lock, timeout, [this] { return !m_shared.Empty(); });
            m_ownerWaiting = false;
            if (!got) {
                return std::nullopt;
            }
        }
        RefillLocked();
    }
}

std::optional<Message> CThreadQueue::Peek() {
    if (m_nextByte == m_runEnd && m_nextEntry == m_batch.entries.size()) {
        std::lock_guard lock(m_mutex);
        if (m_shared.Empty()) {
            return std::nullopt;
        }
        RefillLocked();
    }
    if (m_nextByte != m_runEnd) {
        Message msg = m_runShape;
        msg.wParam = m_batch.bytes[m_nextByte];
        return msg;
    }
    const Entry& entry = m_batch.entries[m_nextEntry];
    Message msg = entry.msg;
    // The burst is not started here, only its first byte shown, so the next take returns the same
    // message.
    if (entry.run != 0) {
        msg.wParam = m_batch.bytes[m_nextByte];
    }
    return msg;
}

size_t CThreadQueue::Waiting() {
    std::lock_guard lock(m_mutex);
    return m_shared.count + m_batchCounted;
}

bool CThreadQueue::ArmRoomSignal(size_t low) {
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_room.Valid() || m_shared.count + m_batchCounted <= low) {
        return false;
    }
    // Reset and arming share the lock with the signal, so a signal cannot fall between them and be
    // erased.
    m_room.Reset();
    m_roomMark = low;
    return true;
}

void CThreadQueue::Close() {
    // Declared before the lock and so destroyed after it: the dropped messages are freed with the
    // mutex released.
    List dropped;
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.Swap(m_shared);
    m_batchCounted = 0;
    SignalRoomIfDueLocked();
}

}  // namespace xdsl
