// The receive path at full speed: bytes pushed into a pseudo-terminal master reach the owner
// thread's queue as one WM_LINK_RXCHAR each, and the thread queue alone between two threads.
// Figures: wall-clock throughput and CPU time per byte (or message) over all threads.
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

#include "link/link_messages.h"
#include "link/serial_port.h"
#include "platform/port_list.h"
#include "platform/thread_queue.h"
#include "platform/worker_thread.h"
#include "support/process_time.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

using xdsl::test::ProcessorSeconds;

constexpr size_t kStreamBytes = 16u << 20;
// kStreamBytes has to stay a multiple of this: the writer slices whole chunks without clipping the
// last one. 16 MiB over 64 KiB gives 256 full chunks.
constexpr size_t kWriteChunk = 64u << 10;
constexpr uint64_t kQueueMessages = 4'000'000;

// A sequence without short period, so that a lost, doubled or swapped block shows.
uint8_t PatternByte(size_t i) {
    // Bytes 0 and 256 differ although their low index bytes match: 0 gives 0, while 256 gives 0 ^
    // 1 ^ 0 = 1. A stream shifted by one 256-byte block therefore fails the check.
    return static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Owner thread of the port: takes every message and checks it against the pattern.
struct StreamChecker {
    std::mutex mutex;  // guards done
    std::condition_variable cv;
    bool done = false;
    // Set outside the mutex but before done, so the verdict is final once the waiting thread sees
    // done.
    std::atomic<bool> inOrder{true};
    // Must be filled in before the owner thread starts, because Run reads it without a lock.
    int portNumber = 0;

    // Stops at the first wrong message, yet still reports done, so the benchmark thread wakes on a
    // mismatch too.
    int Run(CWorkerThread& self) {
        for (size_t i = 0; i < kStreamBytes; ++i) {
            Message msg = self.Queue().Get();
            if (msg.message != WM_LINK_RXCHAR || msg.wParam != PatternByte(i) || msg.lParam != portNumber) {
                inOrder = false;
                break;
            }
        }
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        cv.notify_all();
        return 0;
    }
};

// The pattern is built once, outside the measured loop. Each iteration then opens a fresh
// pseudo-terminal, owner thread and port, and times only the span from the writer's start to the
// last checked message.
void BM_SerialReceivePath(benchmark::State& state) {
    std::vector<uint8_t> stream(kStreamBytes);
    for (size_t i = 0; i < stream.size(); ++i) {
        stream[i] = PatternByte(i);
    }
    double wallTotal = 0;
    double cpuTotal = 0;
    size_t bytesTotal = 0;
    for (auto _ : state) {
        CPtyPair pty;
        StreamChecker checker;
        checker.portNumber = PortNumberFromName(pty.SlavePath());
        auto owner = CWorkerThread::Start([&checker](CWorkerThread& self) { return checker.Run(self); });
        CSerialPort port;
        // The null test on owner must come before Open, which takes the owner's thread id as the
        // destination of the messages.
        if (!pty.Valid() || !owner ||
            !port.Open(owner->Id(), pty.SlavePath(), 115200, 'N', 8, 1, CSerialPort::kEventRxChar, 512) ||
            !port.StartMonitor()) {
            state.SkipWithError("no pseudo-terminal port");
            break;
        }
        // Keeps the monitor's start-up out of both clocks, which are read only after this loop.
        while (!port.MonitorAlive()) {
            std::this_thread::yield();
        }

        double wallStart = WallSeconds();
        // Process-wide CPU time, so the writer thread's share is counted along with the monitor's
        // and the checker's.
        double cpuStart = ProcessorSeconds();
        std::thread writer([&] {
            for (size_t off = 0; off < stream.size(); off += kWriteChunk) {
                pty.WriteMaster({stream.begin() + off, stream.begin() + off + kWriteChunk});
            }
        });
        {
            std::unique_lock lock(checker.mutex);
            // The predicate covers a checker that finishes before this wait begins; its
            // notification alone would be missed.
            checker.cv.wait(lock, [&] { return checker.done; });
        }
        double wall = WallSeconds() - wallStart;
        double cpu = ProcessorSeconds() - cpuStart;
        writer.join();
        owner->Join(std::chrono::seconds(5));
        if (!checker.inOrder) {
            state.SkipWithError("bytes lost or out of order");
            break;
        }
        state.SetIterationTime(wall);
        wallTotal += wall;
        cpuTotal += cpu;
        bytesTotal += kStreamBytes;
    }
    // Stays zero when the first iteration is skipped, which would otherwise divide by zero below.
    if (bytesTotal > 0) {
        state.SetBytesProcessed(static_cast<int64_t>(bytesTotal));
        // Decimal megabytes: one 16,777,216-byte stream in 0.5 s gives about 33.6.
        state.counters["MB_per_s"] = static_cast<double>(bytesTotal) / wallTotal / 1e6;
        state.counters["cpu_us_per_byte"] = cpuTotal / static_cast<double>(bytesTotal) * 1e6;
    }
}
BENCHMARK(BM_SerialReceivePath)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One Post per message from one thread, Get on another, order checked.
void BM_ThreadQueuePostGet(benchmark::State& state) {
    double wallTotal = 0;
    double cpuTotal = 0;
    uint64_t messagesTotal = 0;
    for (auto _ : state) {
        CThreadQueue queue;
        // A plain bool is enough: only the consumer writes it, and it is read here after join.
        bool inOrder = true;
        double wallStart = WallSeconds();
        double cpuStart = ProcessorSeconds();
        std::thread consumer([&] {
            // Keeps taking messages after a mismatch, so the consumer still takes as many as are
            // posted.
            for (uint64_t i = 0; i < kQueueMessages; ++i) {
                if (queue.Get().wParam != i) {
                    inOrder = false;
                }
            }
        });
        for (uint64_t i = 0; i < kQueueMessages; ++i) {
            queue.Post(Message{WM_LINK_RXCHAR, i, 1});
        }
        // Joined before the clocks are read, so the time includes draining what is still queued
        // after the last Post.
        consumer.join();
        double wall = WallSeconds() - wallStart;
        double cpu = ProcessorSeconds() - cpuStart;
        if (!inOrder) {
            state.SkipWithError("messages out of order");
            break;
        }
        state.SetIterationTime(wall);
        wallTotal += wall;
        cpuTotal += cpu;
        messagesTotal += kQueueMessages;
    }
    if (messagesTotal > 0) {
        state.SetItemsProcessed(static_cast<int64_t>(messagesTotal));
        state.counters["Mmsg_per_s"] = static_cast<double>(messagesTotal) / wallTotal / 1e6;
        state.counters["cpu_ns_per_msg"] = cpuTotal / static_cast<double>(messagesTotal) * 1e9;
    }
}
BENCHMARK(BM_ThreadQueuePostGet)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace xdsl
