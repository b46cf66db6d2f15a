// The processor time a process has used so far, for the benchmarks' CPU figures: this process's
// (user and system, every thread), and any process's threads with their wake-ups.
#pragma once

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

namespace xdsl::test {

inline double ProcessorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ThreadUsage {
    double cpuSeconds = 0;
    long long wakeUps = 0;  // voluntary context switches: the threads went to sleep and woke again
};

// Summed over the live threads of `pid`, from the kernel's scheduler statistics (nanoseconds).
inline ThreadUsage UsageOfThreads(pid_t pid) {
    ThreadUsage usage;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return usage;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        long long ns = 0;
        if (schedstat >> ns) {
            usage.cpuSeconds += static_cast<double>(ns) * 1e-9;
        }
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) {
                usage.wakeUps += std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
    }
    closedir(dir);
    return usage;
}

// This process's usage, the threads that have ended included (a thread pool's idle threads end
// on their own, and a sum over the live threads would lose what they did).
inline ThreadUsage UsageOfThisProcess() {
    ThreadUsage usage;
    usage.cpuSeconds = ProcessorSeconds();
    rusage self{};
    if (getrusage(RUSAGE_SELF, &self) == 0) {
        usage.wakeUps = self.ru_nvcsw;
    }
    return usage;
}

}  // namespace xdsl::test
