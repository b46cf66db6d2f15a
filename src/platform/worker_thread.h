// Worker threads with a thread message queue, reachable by id from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/message.h"
#include "platform/thread_queue.h"

namespace xdsl {

// One std::thread and its message queue. The thread registers its id while it runs, so that
// PostThreadMessage reaches it; a post to an id that has ended fails and is dropped.
// Owned through shared_ptr by whoever started it; the destructor joins (the owner first makes the
// procedure end: WM_LINK_STOP, or RequestStop for a thread that sleeps).
class CWorkerThread {
  public:
    using Proc = std::function<int(CWorkerThread& self)>;

    // Starts `proc` on a new thread; nullptr when no thread could be made.
    static std::shared_ptr<CWorkerThread> Start(Proc proc);
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    ThreadId Id() const { return m_id; }
    CThreadQueue& Queue() { return *m_queue; }

    // Asks a sleeping procedure to end: wakes SleepFor and makes StopRequested true.
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }
    // Sleeps `duration` on the real clock, or less when a stop is requested; false if stopped.
    bool SleepFor(std::chrono::milliseconds duration);

    bool Finished() const { return m_finished.load(); }
    int ExitCode() const { return m_exitCode.load(); }
    // Waits at most `timeout` for the procedure to return, then joins; false when it did not end
    // in time (the thread is then detached, never killed).
    bool Join(std::chrono::milliseconds timeout);

  private:
    CWorkerThread();
    void Run(Proc proc);

    friend std::shared_ptr<CThreadQueue> FindThreadQueue(ThreadId thread);

    ThreadId m_id;
    // Shared with producers that hold on to it (the serial monitor); closed when the procedure ends.
    std::shared_ptr<CThreadQueue> m_queue = std::make_shared<CThreadQueue>();
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_exitCode{0};
    std::mutex m_mutex;  // guards the waits on m_cv (stop requests and the end of the procedure)
    std::condition_variable m_cv;
};

// Posts a message to the queue of a running worker; false when no such thread runs.
bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts several messages in order to one thread (one lock for the whole batch).
bool PostThreadMessages(ThreadId thread, std::span<const Message> msgs);
// The queue of a running worker, for a producer that posts to it often and outlives lookups;
// nullptr when no such thread runs. Posts to it fail once the worker has ended.
std::shared_ptr<CThreadQueue> FindThreadQueue(ThreadId thread);

}  // namespace xdsl
