#include "history/history_writer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <variant>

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
    bool idle = false;           // the thread sleeps until an item comes (no recording going on)
    bool liveActive = false;     // the committed state of the recording begun last
    int64_t liveId = 0;
    bool stop = false;

    std::atomic<bool> working{true};  // read without the lock on every hand-on

    std::mutex handlerMutex;  // guards onFailure: Stop clears it, so it never runs after Stop
    FailureHandler onFailure;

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
        // While a recording goes on the thread wakes by itself every commit interval, so that a
        // refresh costs no wake-up; only the first item after a pause has to wake it.
        if (sleeping) {
            wake.notify_one();
        }
    }

    void Run();
    // Writes one batch in one transaction; false with the reason on failure.
    bool Write(CHistoryStore& store, const std::vector<Item>& batch, std::string& reason);
    void Fail(const std::string& reason);

    // The writer thread's own view of the recording going on.
    int64_t currentId = 0;
    int64_t uncountedSamples = 0;
    int64_t lastSampleMs = 0;
};

void CHistoryWriter::State::Run() {
    std::unique_ptr<CHistoryStore> store;
    std::unique_lock lock(mutex);
    for (;;) {
        if (currentId == 0 && queue.empty()) {
            idle = true;
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            idle = false;
        }
        if (!stop) {
            // Let a batch gather; an item waits at most one interval.
            wake.wait_for(lock, options.commitInterval, [&] { return stop; });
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
    return ended;
}

}  // namespace xdsl
