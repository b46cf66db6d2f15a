#include "history/history_writer.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <variant>

#include "history/line_recorder.h"
#include "platform/worker_thread.h"

namespace xdsl {
namespace {

struct BeginItem {
    std::string port;
    int64_t startMs;
};
struct EndItem {
    int64_t endMs;
};
using Item = std::variant<BeginItem, LineSample, BitTable, EndItem>;

}  // namespace

struct CHistoryWriter::State {
    Options options;

    std::mutex mutex;  // guards everything down to `stop`
    std::condition_variable wake;
    std::vector<Item> queue;     // handed on, not yet taken by the thread
    std::vector<Item> inflight;  // taken, being written; kept until committed for LiveRecording
    bool idle = false;           // the thread sleeps until an item comes (nothing left to write)
    bool liveActive = false;     // the committed state of the recording begun last
    int64_t liveId = 0;
    bool stop = false;
    int retentionDays = 0;
    bool pruneNow = false;  // a pruning is due before the next wait
    bool openNow = false;   // Prepare asked for the database before the first batch
    std::chrono::steady_clock::time_point nextPrune;

    std::atomic<bool> working{true};  // read without the lock on every hand-on

    std::mutex handlerMutex;  // guards onFailure and onPruned: Stop clears them, so neither runs after
    FailureHandler onFailure;
    PruneHandler onPruned;

    std::shared_ptr<CWorkerThread> thread;

    void Push(Item item) {
        if (!working.load(std::memory_order_relaxed)) {
            return;
        }
        bool sleeping;
        {
            std::lock_guard lock(mutex);
            if (stop) {
                return;  // nothing writes it any more
            }
            queue.push_back(std::move(item));
            sleeping = idle;
        }
        // The thread sleeps while nothing waits to be written: the first item after a commit wakes
        // it, and the items of the next commit interval join that one's batch.
        if (sleeping) {
            wake.notify_one();
        }
    }

    void Run();
    // Writes one batch in one transaction; false with the reason on failure.
    bool Write(CHistoryStore& store, const std::vector<Item>& batch, std::string& reason);
    void Fail(const std::string& reason);
    // Whether a pruning is due (under the lock).
    bool PruneDue() const {
        return retentionDays > 0 && !stop && (pruneNow || std::chrono::steady_clock::now() >= nextPrune);
    }
    // Prunes what is older than `days`, opening the database if it is there; schedules the next.
    void Prune(std::unique_ptr<CHistoryStore>& store, int days);

    // The writer thread's own view of the recording going on.
    int64_t currentId = 0;
    int64_t uncountedSamples = 0;
    int64_t lastSampleMs = 0;
};

void CHistoryWriter::State::Run() {
    std::unique_ptr<CHistoryStore> store;
    bool summariesBuilt = false;
    auto lastCommit = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    for (;;) {
        if (openNow && !stop) {
            openNow = false;
            if (!store) {
                lock.unlock();
                std::string reason;
                store = CHistoryStore::Open(options.path, true, reason, options.store);
                lock.lock();
                if (!store) {
                    queue.clear();
                    lock.unlock();
                    Fail(reason);
                    return;
                }
            }
            continue;
        }
        if (PruneDue()) {
            const int days = retentionDays;
            pruneNow = false;
            lock.unlock();
            Prune(store, days);
            lock.lock();
            continue;
        }
        if (queue.empty()) {
            idle = true;
            auto woken = [&] { return stop || !queue.empty() || pruneNow || openNow; };
            if (retentionDays > 0) {
                wake.wait_until(lock, nextPrune, woken);
            } else {
                wake.wait(lock, woken);
            }
            idle = false;
            if (!stop && queue.empty()) {
                continue;  // woken for a pruning or an opening
            }
        }
        // A batch gathers until one interval after the last commit (or the start): an item waits
        // at most that long, and one that comes after a quiet interval (a poll every few seconds)
        // goes at once, without a second wake-up for it.
        if (const auto due = lastCommit + options.commitInterval; !stop && std::chrono::steady_clock::now() < due) {
            wake.wait_until(lock, due, [&] { return stop; });
        }
        if (queue.empty()) {
            if (stop) {
                break;
            }
            continue;
        }
        inflight.swap(queue);
        lock.unlock();

        std::string reason;
        if (!store) {
            store = CHistoryStore::Open(options.path, true, reason, options.store);
        }
        bool ok = store && Write(*store, inflight, reason);
        lastCommit = std::chrono::steady_clock::now();
        if (ok && !summariesBuilt) {
            // Older recordings get their charts' summary once, after the first batch is safe; a
            // failure leaves them to the next writer, Stop breaks it off.
            summariesBuilt = true;
            store->BuildSummaries([this] {
                std::lock_guard stopLock(mutex);
                return !stop;
            });
        }

        lock.lock();
        if (!ok) {
            inflight.clear();
            queue.clear();
            lock.unlock();
            Fail(reason);
            return;
        }
        for (const Item& item : inflight) {
            if (std::holds_alternative<BeginItem>(item)) {
                liveActive = true;
            } else if (std::holds_alternative<EndItem>(item)) {
                liveActive = false;
            }
        }
        liveId = liveActive ? currentId : 0;
        inflight.clear();
    }
}

bool CHistoryWriter::State::Write(CHistoryStore& store, const std::vector<Item>& batch, std::string& reason) {
    auto fail = [&] {
        reason = store.Error();
        store.RollbackWrite();
        return false;
    };
    if (!store.BeginWrite()) {
        return fail();
    }
    // Kept apart so that a failed batch leaves the thread's view as it was before it.
    int64_t id = currentId;
    int64_t uncounted = uncountedSamples;
    int64_t last = lastSampleMs;
    auto closeCount = [&](int64_t endMs) { return id == 0 || store.UpdateRecording(id, endMs, uncounted); };
    for (const Item& item : batch) {
        bool ok = true;
        if (const auto* begin = std::get_if<BeginItem>(&item)) {
            std::optional<int64_t> newId = store.AddRecording(begin->port, begin->startMs);
            ok = newId.has_value();
            id = newId.value_or(0);
            uncounted = 0;
            last = begin->startMs;
        } else if (const auto* sample = std::get_if<LineSample>(&item)) {
            if (id != 0) {
                ok = store.AddSample(id, *sample);
                ++uncounted;
                last = sample->timeMs;
            }
        } else if (const auto* table = std::get_if<BitTable>(&item)) {
            ok = id == 0 || store.AddBits(id, *table);
        } else if (const auto* end = std::get_if<EndItem>(&item)) {
            ok = closeCount(end->endMs);
            id = 0;
            uncounted = 0;
        }
        if (!ok) {
            return fail();
        }
    }
    // The recording going on shows its samples and its latest time after every batch.
    if (id != 0 && uncounted > 0) {
        if (!closeCount(last)) {
            return fail();
        }
        uncounted = 0;
    }
    if (!store.CommitWrite()) {
        return fail();
    }
    currentId = id;
    uncountedSamples = uncounted;
    lastSampleMs = last;
    return true;
}

void CHistoryWriter::State::Prune(std::unique_ptr<CHistoryStore>& store, int days) {
    PruneOutcome outcome;
    struct stat info {};
    if (!store && ::stat(options.path.c_str(), &info) != 0 && errno == ENOENT) {
        outcome.done = true;  // nothing recorded yet: nothing to prune, no file made for it
    } else {
        if (!store) {
            store = CHistoryStore::Open(options.path, true, outcome.reason, options.store);
        }
        if (store) {
            const int64_t now = options.utcNowMs ? options.utcNowMs() : SystemUtcMs();
            if (std::optional<CHistoryStore::PruneResult> removed = store->Prune(now - days * int64_t{86400000})) {
                outcome.done = true;
                outcome.removed = *removed;
            } else {
                outcome.locked = store->Locked();
                outcome.reason = store->Error();
            }
        }
    }
    {
        std::lock_guard lock(mutex);
        nextPrune = std::chrono::steady_clock::now() + (outcome.done ? options.pruneInterval : options.pruneRetry);
    }
    std::lock_guard lock(handlerMutex);
    if (onPruned) {
        onPruned(outcome);
    }
}

void CHistoryWriter::State::Fail(const std::string& reason) {
    working = false;
    std::lock_guard lock(handlerMutex);
    if (onFailure) {
        onFailure(reason);
    }
}

CHistoryWriter::CHistoryWriter(Options options, FailureHandler onFailure) : m_state(std::make_shared<State>()) {
    m_state->options = std::move(options);
    m_state->onFailure = std::move(onFailure);
    m_state->onPruned = std::move(m_state->options.onPruned);
    m_state->retentionDays = m_state->options.retentionDays;
    m_state->pruneNow = m_state->retentionDays > 0;
    // The procedure holds the state, so a thread that outlives a timed-out Stop still has it.
    m_state->thread = CWorkerThread::Start([state = m_state](CWorkerThread&) {
        state->Run();
        return 0;
    });
    if (!m_state->thread) {
        m_state->Fail("cannot start the line history's writer thread");
    }
}

CHistoryWriter::~CHistoryWriter() {
    Stop();
}

void CHistoryWriter::BeginRecording(std::string port, int64_t startMs) {
    m_state->Push(BeginItem{std::move(port), startMs});
}

void CHistoryWriter::AddSample(LineSample sample) {
    m_state->Push(std::move(sample));
}

void CHistoryWriter::AddBits(BitTable table) {
    m_state->Push(std::move(table));
}

void CHistoryWriter::EndRecording(int64_t endMs) {
    m_state->Push(EndItem{endMs});
}

void CHistoryWriter::SetRetentionDays(int days) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->retentionDays = days;
        m_state->pruneNow = days > 0;
    }
    m_state->wake.notify_all();
}

void CHistoryWriter::Prepare() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->openNow = true;
    }
    m_state->wake.notify_all();
}

bool CHistoryWriter::Working() const {
    return m_state->working.load();
}

CHistoryWriter::Live CHistoryWriter::LiveRecording() const {
    std::lock_guard lock(m_state->mutex);
    Live live{m_state->liveActive, m_state->liveId, {}};
    for (const std::vector<Item>* items : {&m_state->inflight, &m_state->queue}) {
        for (const Item& item : *items) {
            if (std::holds_alternative<BeginItem>(item) || std::holds_alternative<EndItem>(item)) {
                live = Live{std::holds_alternative<BeginItem>(item), 0, {}};
            } else if (const auto* sample = std::get_if<LineSample>(&item); sample && live.active) {
                live.uncommitted.push_back(*sample);
            }
        }
    }
    return live;
}

bool CHistoryWriter::Stop(std::chrono::milliseconds timeout) {
    std::shared_ptr<CWorkerThread> thread;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
        thread = std::move(m_state->thread);
    }
    m_state->wake.notify_all();
    bool ended = !thread || thread->Join(timeout);
    std::lock_guard lock(m_state->handlerMutex);
    m_state->onFailure = nullptr;
    m_state->onPruned = nullptr;
    return ended;
}

}  // namespace xdsl
