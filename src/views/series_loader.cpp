#include "views/series_loader.h"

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
        gate = g_gate;
    }
    if (gate) {
        gate();
    }
}

}  // namespace

struct CSeriesLoader::State {
    struct Job {
        uint64_t ticket = 0;
        std::string path;
        int64_t recordingId = 0;
    };

    Handler onDone;
    std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    std::optional<Job> pending;
    uint64_t lastTicket = 0;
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
            wake.wait(lock, [&] { return stop || pending; });
            if (stop) {
                return;
            }
            Job job = std::move(*pending);
            pending.reset();
            lock.unlock();

            PassGate();
            Result result{job.ticket, nullptr, {}};
            std::unique_ptr<CHistoryStore> store;
            if (access(job.path.c_str(), F_OK) == 0) {
                store = CHistoryStore::Open(job.path, false, result.error);
            }
            lock.lock();
            if (store && CurrentLocked(job.ticket)) {
                reading = store.get();
                lock.unlock();
                std::optional<SampleSeries> series = store->ReadSeries(job.recordingId);
                if (series) {
                    result.traces = std::make_shared<CHistoryTraces>();
                    result.traces->Assign(*series);
                } else {
                    result.error = store->Error();
                }
                lock.lock();
                reading = nullptr;
            } else if (!store && result.error.empty()) {
                result.error = "no line history yet";
            }
            bool current = CurrentLocked(job.ticket);
            lock.unlock();
            store.reset();
            if (current) {
                onDone(std::move(result));
            }
            lock.lock();
        }
    }
};

CSeriesLoader::CSeriesLoader(Handler onDone) : m_state(std::make_shared<State>()) {
    m_state->onDone = std::move(onDone);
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
    m_state->thread.join();
}

uint64_t CSeriesLoader::Load(std::string path, int64_t recordingId) {
    uint64_t ticket;
    {
        std::lock_guard lock(m_state->mutex);
        ticket = ++m_state->lastTicket;
        m_state->pending = State::Job{ticket, std::move(path), recordingId};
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
