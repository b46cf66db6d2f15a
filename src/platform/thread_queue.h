// Message queue of one worker thread: any thread posts, only the owning thread takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>

#include "platform/message.h"

namespace xdsl {

// Post never blocks and keeps order; Get blocks until a message comes; Peek looks at the first
// message without removing it. Get, GetFor and Peek must be called by one thread only (the owner):
// it drains the shared list into a private batch, so a busy producer and consumer meet on the lock
// once per batch instead of once per message.
class CThreadQueue {
  public:
    void Post(const Message& msg);
    // Posts several messages in order under one lock (the serial monitor's burst of received bytes).
    void PostBatch(std::span<const Message> msgs);

    Message Get();
    // Waits at most `timeout`; nothing when no message came.
    std::optional<Message> GetFor(std::chrono::milliseconds timeout);
    // The first message, left in place, or nothing when the queue is empty.
    std::optional<Message> Peek();

  private:
    bool RefillLocked();
    // Owner only: gives busy posters a moment to add to m_shared before the owner takes the lock.
    void PauseIfBusy();

    std::mutex m_mutex;  // guards m_shared and m_waiting
    std::condition_variable m_cv;
    std::deque<Message> m_shared;  // posted, not yet taken by the owner
    bool m_waiting = false;        // owner sleeps on m_cv; posters notify only then
    std::deque<Message> m_batch;   // owner's private batch, no lock needed
    // Owner only: the last refill found posts without waiting. Then the owner pauses a moment before
    // the next one, so that a flood of single posts is taken in batches instead of one lock handover
    // per message; an owner that had to wait (light traffic) takes the next post at once.
    bool m_busy = false;
};

}  // namespace xdsl
