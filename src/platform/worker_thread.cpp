/*
 * Starts worker threads and lets other threads reach them by id through one process-wide registry.
 * Start enters the worker in the map, then launches the thread, whose Run calls the procedure,
 * removes the entry, closes the queue and marks the worker finished. Posting and lookup go through
 * the same map under its mutex, while stop requests and the wait for the end use each worker's own
 * mutex and condition variable.
 */
#include "platform/worker_thread.h"

#include <unordered_map>

namespace xdsl {
namespace {

// Live workers by id. A worker is in the map from before its procedure starts until it returns.
struct ThreadRegistry {
    std::mutex mutex;  // guards byId and nextId
    std::unordered_map<ThreadId, CWorkerThread*> byId;
    ThreadId nextId = 1;
};

ThreadRegistry& Registry() {
    static ThreadRegistry* registry = new ThreadRegistry;  // never destroyed: threads may outlive statics
    return *registry;
}

}  // namespace

CWorkerThread::CWorkerThread() {
    auto& reg = Registry();
    std::lock_guard lock(reg.mutex);
    m_id = reg.nextId++;
    // When the counter comes round to 0 it restarts at 1, so 0 is never handed out as an id.
    if (reg.nextId == 0) {
        reg.nextId = 1;
    }
}

std::shared_ptr<CWorkerThread> CWorkerThread::Start(Proc proc) {
    std::shared_ptr<CWorkerThread> worker(new CWorkerThread);
    {
        auto& reg = Registry();
        std::lock_guard lock(reg.mutex);
        // Entered before the thread exists, so the procedure can already be reached by id when it
        // begins.
        reg.byId[worker->m_id] = worker.get();
    }
    try {
        // The thread holds a reference of its own, so the object outlives the procedure even when
        // every other owner lets go meanwhile.
        worker->m_thread = std::thread([w = worker, proc = std::move(proc)]() mutable { w->Run(std::move(proc)); });
    } catch (const std::system_error&) {
        // The map holds a plain pointer, which would dangle once the unstarted worker is destroyed
        // on return.
        auto& reg = Registry();
        std::lock_guard lock(reg.mutex);
        reg.byId.erase(worker->m_id);
        return nullptr;
    }
    return worker;
}

void CWorkerThread::Run(Proc proc) {
    // An exception that leaves the procedure ends the whole program, as in any std::thread.
    int code = proc(*this);
    {
        auto& reg = Registry();
        std::lock_guard lock(reg.mutex);
        reg.byId.erase(m_id);
    }
    m_queue->Close();
    // Stored before m_finished, so whoever sees Finished() return true reads the final exit code.
    m_exitCode = code;
    {
        // Set under the mutex, or a Join between testing the flag and falling asleep could miss
        // the notification.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_cv.notify_all();
}

CWorkerThread::~CWorkerThread() {
    if (m_thread.joinable()) {
        // A thread cannot join itself.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();  // last owner dropped inside the thread itself
        } else {
            m_thread.join();
        }
    }
}

void CWorkerThread::RequestStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
}

bool CWorkerThread::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // wait_for returns the value of the predicate: a stop requested before the call gives false at
    // once, without sleeping.
    return !m_cv.wait_for(lock, duration, [this] { return m_stop.load(); });
}

bool CWorkerThread::Join(std::chrono::milliseconds timeout) {
    if (!m_thread.joinable()) {
        return true;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        return false;
    }
    bool ended;
    {
        std::unique_lock lock(m_mutex);
        ended = m_cv.wait_for(lock, timeout, [this] { return m_finished.load(); });
    }
    if (ended) {
        m_thread.join();
    } else {
        // The running thread keeps its own reference, so the object stays valid after the caller
        // lets go.
        m_thread.detach();
    }
    return ended;
}

bool PostThreadMessages(ThreadId thread, std::span<const Message> msgs) {
    auto& reg = Registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.byId.find(thread);
    if (it == reg.byId.end()) {
        return false;
    }
    // Posting under the registry lock keeps the plain pointer valid, because a worker must take
    // this lock to remove itself before it can end.
    return it->second->Queue().PostBatch(msgs);
}

std::shared_ptr<CThreadQueue> FindThreadQueue(ThreadId thread) {
    auto& reg = Registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.byId.find(thread);
    return it == reg.byId.end() ? nullptr : it->second->m_queue;
}

bool PostThreadMessage(ThreadId thread, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Message msg{message, wParam, lParam};
    return PostThreadMessages(thread, std::span<const Message>(&msg, 1));
}

}  // namespace xdsl
