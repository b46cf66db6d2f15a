/*
 * Runs one worker thread that takes the pending job, opens its database, reads the traces and
 * calls the handler. Load and the worker meet in State, under its mutex: Load overwrites the
 * pending job, raises the last ticket and interrupts the store being read, and the worker compares
 * its job's ticket with the last one to see whether the result is still wanted. The lock is
 * released while the database is opened and read and while the handler runs, so Load waits for
 * none of these.
 */
#include "views/series_loader.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace xdsl {
namespace {

std::mutex g_gateMutex;  // guards g_gate
std::function<void()> g_gate;

void PassGate() {
    std::function<void()> gate;
    {
        std::lock_guard lock(g_gateMutex);
        // Copied under the lock and called outside it, so a gate that blocks does not hold up
        // SetGateForTests.
        gate = g_gate;
    }
    if (gate) {
        gate();
    }
}

// Reads what `request` asks into `result`.
void Read(CHistoryStore& store, const CSeriesLoader::Request& request, CSeriesLoader::Result& result) {
    const int64_t id = request.recordingId;
    double from = request.fromMs;
    double to = request.toMs;
    if (request.whole) {
        std::optional<RecordingInfo> info = store.FindRecording(id);
        // A recording that is not found without a store error is no failure here: its extent
        // becomes 0 to 0 and its samples are asked for.
        if (!info && store.ErrorCode() != 0) {
            result.error = store.Error();
            return;
        }
        from = info ? static_cast<double>(info->startMs) : 0;
        to = info ? static_cast<double>(info->endMs) : 0;
        result.width = info ? SummaryWidthFor(to - from, request.columns) : std::nullopt;
    } else {
        // The width is chosen before the margins are added, because `columns` covers just the
        // stretch asked for. For 1000 to 3000 the margin is 1000, so 0 to 4000 is read at the
        // width that suits 2000 ms.
        result.width = SummaryWidthFor(to - from, request.columns);
        const double margin = (to - from) / 2;
        from -= margin;
        to += margin;
    }
    result.fromMs = from;
    result.toMs = to;
    auto traces = std::make_shared<CHistoryTraces>();
    if (!result.width) {
        std::optional<SampleSeries> series =
            request.whole ? store.ReadSeries(id)
                          : store.ReadSeries(id, static_cast<int64_t>(from), static_cast<int64_t>(to));
        if (!series) {
            result.error = store.Error();
            return;
        }
        traces->Assign(*series);
    } else {
        // Rounded outwards to whole milliseconds, so that neither end of the stretch is cut off.
        const auto first = static_cast<int64_t>(std::floor(from));
        const auto last = static_cast<int64_t>(std::ceil(to));
        std::optional<std::vector<SummaryBucket>> buckets = store.SummaryComplete(id)
                                                                ? store.ReadSummary(id, *result.width, first, last)
                                                                : store.ReduceSamples(id, *result.width, first, last);
        if (!buckets) {
            result.error = store.Error();
            return;
        }
        traces->AssignBuckets(*buckets);
    }
    // Set last, so that each failed read above leaves the traces null.
    result.traces = std::move(traces);
}

}  // namespace

struct CSeriesLoader::State {
    struct Job {
        uint64_t ticket = 0;
        std::string path;
        Request request;
    };

    Handler onDone;
    std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    std::optional<Job> pending;
    uint64_t lastTicket = 0;
    // Set and cleared with the lock held, and cleared before the store is destroyed, so
    // InterruptLocked cannot reach a dead store.
    CHistoryStore* reading = nullptr;  // the store of the read going on, to break it off
    bool stop = false;
    std::thread thread;

    // Breaks off the read going on; with the lock held.
    void InterruptLocked() {
        if (reading) {
            reading->Interrupt();
        }
    }
    bool CurrentLocked(uint64_t ticket) const { return !stop && ticket == lastTicket; }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // The condition is tested before sleeping, so a job queued while the worker was busy
            // is not missed.
            wake.wait(lock, [&] { return stop || pending; });
            if (stop) {
                return;
            }
            Job job = std::move(*pending);
            pending.reset();
            lock.unlock();

            PassGate();
            Result result;
            result.ticket = job.ticket;
            std::unique_ptr<CHistoryStore> store;
            if (access(job.path.c_str(), F_OK) == 0) {
                store = CHistoryStore::Open(job.path, false, result.error);
            }
            lock.lock();
            // A Load during the open found no store to interrupt, so the ticket is tested again
            // here. Test and publication share one hold of the lock, so a later Load does find the
            // store.
            if (store && CurrentLocked(job.ticket)) {
                reading = store.get();
                lock.unlock();
                Read(*store, job.request, result);
                lock.lock();
                reading = nullptr;
            } else if (!store && result.error.empty()) {
                result.error = "no line history yet";
            }
            bool current = CurrentLocked(job.ticket);
            lock.unlock();
            store.reset();
            // Called without the lock, so the handler may itself call Load.
            if (current) {
                onDone(std::move(result));
            }
            lock.lock();
        }
    }
};

CSeriesLoader::CSeriesLoader(Handler onDone) : m_state(std::make_shared<State>()) {
    m_state->onDone = std::move(onDone);
    // Started once the handler is in place, since Run reads onDone without the lock.
    m_state->thread = std::thread([state = m_state] { state->Run(); });
}

CSeriesLoader::~CSeriesLoader() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
        m_state->pending.reset();
        m_state->InterruptLocked();
    }
    m_state->wake.notify_all();
    // Joined after the lock is released, because Run needs it to see `stop`. The join also waits
    // for a handler that is running, so the handler must not wait for the destroying thread.
    m_state->thread.join();
}

uint64_t CSeriesLoader::Load(std::string path, int64_t recordingId, int columns) {
    return Load(std::move(path), Request{recordingId, true, 0, 0, columns});
}

uint64_t CSeriesLoader::Load(std::string path, const Request& request) {
    uint64_t ticket;
    {
        std::lock_guard lock(m_state->mutex);
        // Tickets count up from 1; once ticket 3 is given out, CurrentLocked is false for 1 and 2.
        ticket = ++m_state->lastTicket;
        m_state->pending = State::Job{ticket, std::move(path), request};
        m_state->InterruptLocked();
    }
    m_state->wake.notify_all();
    return ticket;
}

void CSeriesLoader::SetGateForTests(std::function<void()> gate) {
    std::lock_guard lock(g_gateMutex);
    g_gate = std::move(gate);
}

}  // namespace xdsl
