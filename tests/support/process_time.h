// The processor time this process has used so far (user and system, every thread), for the
// benchmarks' CPU figures.
#pragma once

#include <ctime>

namespace xdsl::test {

inline double ProcessorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace xdsl::test
