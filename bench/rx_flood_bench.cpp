// The receive path against `cat` on the same pseudo-terminal flood, side by side in one run.
// A writer process pushes the same byte stream into a pseudo-terminal master for each reader:
//   cat      `cat SLAVE > /dev/null`; its CPU time from the kernel's accounting of the child
//   link     CSerialPort's monitor thread -> one WM_LINK_RXCHAR per byte -> the owner thread's
//            queue -> a consumer that checks every byte's value and order; this process's CPU
// Prints CPU nanoseconds per byte for both and their ratio (the figure to watch: at most 3).
//   rx_flood_bench [MEGABYTES=200] [ROUNDS=3]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "link/link_messages.h"
#include "link/serial_port.h"
#include "platform/port_list.h"
#include "platform/worker_thread.h"
#include "support/process_time.h"
#include "support/pty_pair.h"

extern char** environ;

namespace xdsl {
namespace {

using xdsl::test::ProcessorSeconds;

constexpr size_t kWriteChunk = 64u << 10;

// A sequence without short period, so that a lost, doubled or swapped block shows.
uint8_t PatternByte(size_t i) {
    return static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
}

double Seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// A child process that writes `bytes` of the pattern into `masterFd`, then waits until the
// parent closes `holdFd`'s other end, so that the master stays open until every byte was read.
struct Writer {
    pid_t pid = -1;
    int release = -1;  // parent's end: closing it lets the writer exit

    bool Start(int masterFd, size_t bytes) {
        int hold[2];
        if (pipe(hold) != 0) {
            return false;
        }
        // Allocated before the fork: the child of a threaded process calls no allocator.
        std::vector<uint8_t> chunk(kWriteChunk);
        pid = fork();
        if (pid == 0) {
            close(hold[1]);
            int flags = fcntl(masterFd, F_GETFL);
            fcntl(masterFd, F_SETFL, flags & ~O_NONBLOCK);
            for (size_t off = 0; off < bytes;) {
                size_t n = std::min(kWriteChunk, bytes - off);
                for (size_t i = 0; i < n; ++i) {
                    chunk[i] = PatternByte(off + i);
                }
                size_t done = 0;
                while (done < n) {
                    ssize_t w = write(masterFd, chunk.data() + done, n - done);
                    if (w < 0 && errno != EINTR) {
                        _exit(1);
                    }
                    done += w > 0 ? static_cast<size_t>(w) : 0;
                }
                off += n;
            }
            char c;
            while (read(hold[0], &c, 1) != 0) {
            }
            _exit(0);
        }
        close(hold[0]);
        release = hold[1];
        return pid > 0;
    }
    void Finish() {
        if (release >= 0) {
            close(release);
            release = -1;
        }
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// Bytes a process has read so far, from /proc/PID/io.
uint64_t BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// CPU seconds `cat` spends reading the flood; negative on failure.
double CatRun(size_t bytes) {
    CPtyPair pty;
    if (!pty.Valid()) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = pty.SlavePath();
    char* argv[] = {const_cast<char*>("cat"), path.data(), nullptr};
    pid_t cat = -1;
    if (posix_spawnp(&cat, "cat", &actions, nullptr, argv, environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The writer starts once cat has the device open, as the link's writer starts once its
    // monitor runs.
    std::string fdDir = "/proc/" + std::to_string(cat) + "/fd/3";
    while (access(fdDir.c_str(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Writer writer;
    if (!writer.Start(pty.MasterFd(), bytes)) {
        kill(cat, SIGKILL);
        waitpid(cat, nullptr, 0);
        return -1;
    }
    while (BytesRead(cat) < bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(cat, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(cat, &status, 0, &usage);
    writer.Finish();
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Owner thread of the port: takes every message and checks it against the pattern.
struct StreamChecker {
    size_t bytes = 0;
    int portNumber = 0;
    std::mutex mutex;  // guards done
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> inOrder{true};

    int Run(CWorkerThread& self) {
        for (size_t i = 0; i < bytes; ++i) {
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

// CPU seconds of this process (monitor thread and consumer) for the flood; negative on failure.
double LinkRun(size_t bytes) {
    CPtyPair pty;
    StreamChecker checker;
    checker.bytes = bytes;
    checker.portNumber = PortNumberFromName(pty.SlavePath());
    auto owner = CWorkerThread::Start([&checker](CWorkerThread& self) { return checker.Run(self); });
    CSerialPort port;
    if (!pty.Valid() || !owner ||
        !port.Open(owner->Id(), pty.SlavePath(), 115200, 'N', 8, 1, CSerialPort::kEventRxChar, 512) ||
        !port.StartMonitor()) {
        return -1;
    }
    while (!port.MonitorAlive()) {
        std::this_thread::yield();
    }
    double cpuStart = ProcessorSeconds();
    Writer writer;
    if (!writer.Start(pty.MasterFd(), bytes)) {
        return -1;
    }
    {
        std::unique_lock lock(checker.mutex);
        checker.cv.wait(lock, [&] { return checker.done; });
    }
    double cpu = ProcessorSeconds() - cpuStart;
    writer.Finish();
    owner->Join(std::chrono::seconds(5));
    if (!checker.inOrder) {
        std::fprintf(stderr, "rx_flood_bench: bytes lost or out of order\n");
        return -1;
    }
    return cpu;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace xdsl

int main(int argc, char** argv) {
    using namespace xdsl;
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const size_t bytes = megabytes << 20;
    std::vector<double> catNs;
    std::vector<double> linkNs;
    for (int round = 0; round < rounds; ++round) {
        double cat = CatRun(bytes);
        double link = LinkRun(bytes);
        if (cat <= 0 || link <= 0) {
            std::fprintf(stderr, "rx_flood_bench: a run failed\n");
            return 1;
        }
        catNs.push_back(cat / static_cast<double>(bytes) * 1e9);
        linkNs.push_back(link / static_cast<double>(bytes) * 1e9);
        std::printf("round %d: cat %.2f ns/byte, link %.2f ns/byte, ratio %.2f\n", round + 1, catNs.back(),
                    linkNs.back(), linkNs.back() / catNs.back());
    }
    double cat = Median(catNs);
    double link = Median(linkNs);
    std::printf(
        "receive path over %zu MB, median of %d rounds: cat %.2f ns/byte, link %.2f ns/byte, ratio %.2f "
        "(target: at most 3)\n",
        megabytes, rounds, cat, link, link / cat);
    return 0;
}
