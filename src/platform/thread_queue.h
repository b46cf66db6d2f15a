// Message queue of one worker thread: any thread posts, only the owning thread takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/event_fd.h"
#include "platform/message.h"

namespace xdsl {

// Post never blocks and keeps order; Get blocks until a message comes; Peek looks at the first
// message without removing it. Get, GetFor and Peek must be called by one thread only (the owner):
// it takes everything posted so far as its private batch in one swap, so a busy producer and
// consumer meet on the lock once per batch instead of once per message. PostBytes stores a burst
// of one-byte messages as the bytes themselves; the owner still takes one message per byte.
//
// A producer that could outrun the owner (the serial monitor) bounds what waits: Waiting counts
// the messages posted and not yet handled (a batch counts whole until the owner takes the next),
// and ArmRoomSignal makes RoomFd readable once few enough are left. After Close (the owner has
// ended) posts fail and nothing is kept.
class CThreadQueue {
  public:
    // False when the queue is closed.
    bool Post(const Message& msg);
    // Posts several messages in order under one lock.
    bool PostBatch(std::span<const Message> msgs);
    // Posts the messages (message, byte, lParam), one per byte, in order. Returns the number of
    // messages waiting afterwards, or nothing when the queue is closed.
    std::optional<size_t> PostBytes(uint32_t message, std::span<const uint8_t> bytes, intptr_t lParam);

    Message Get() {
        // Inside a burst of bytes no lock is needed: one message per call at the cost of an index.
        return m_nextByte != m_runEnd ? TakeRunByte() : GetSlow();
    }
    // Waits at most `timeout`; nothing when no message came.
    std::optional<Message> GetFor(std::chrono::milliseconds timeout);
    // The first message, left in place, or nothing when the queue is empty.
    std::optional<Message> Peek();

    size_t Waiting();
    // True when more than `low` messages wait: RoomFd then becomes readable once no more than `low`
    // do, or the queue closes. False, arming nothing, when there is room already (or no signal).
    bool ArmRoomSignal(size_t low);
    int RoomFd() const { return m_room.Fd(); }
    // Called when the owner has ended: drops what waits and refuses later posts.
    void Close();

  private:
    // One posted message, or (run > 0) a burst: the next `run` bytes of the byte list, each the
    // wParam of one message shaped like `msg`.
    struct Entry {
        Message msg;
        size_t run = 0;
    };
    struct List {
        std::vector<Entry> entries;
        std::vector<uint8_t> bytes;
        size_t count = 0;  // messages, a burst counting one per byte
        bool Empty() const { return entries.empty(); }
        void Clear() {
            entries.clear();
            bytes.clear();
            count = 0;
        }
        void Swap(List& other) {
            entries.swap(other.entries);
            bytes.swap(other.bytes);
            std::swap(count, other.count);
        }
    };

    Message TakeRunByte() {
        Message msg = m_runShape;
        msg.wParam = m_batch.bytes[m_nextByte++];
        return msg;
    }
    // The next message of the batch in hand, if any; starts a burst.
    std::optional<Message> TakeFromBatch();
    Message GetSlow();
    // Owner, with m_mutex held: the private batch is done; takes what was posted since.
    void RefillLocked();
    void SignalRoomIfDueLocked();

    std::mutex m_mutex;  // guards everything up to m_batch
    std::condition_variable m_cv;
    List m_shared;                     // posted, not yet taken by the owner
    bool m_ownerWaiting = false;       // owner sleeps on m_cv; posters notify only then
    size_t m_batchCounted = 0;         // messages of the owner's batch, counted until the next refill
    std::optional<size_t> m_roomMark;  // armed: signal m_room once no more than this many wait
    bool m_closed = false;
    CEventFd m_room;

    // The owner's private batch, no lock needed.
    List m_batch;
    size_t m_nextEntry = 0;
    size_t m_nextByte = 0;
    size_t m_runEnd = 0;  // end of the current burst in the byte list: m_nextByte == m_runEnd outside one
    Message m_runShape;   // message number and lParam of the current burst
};

}  // namespace xdsl
