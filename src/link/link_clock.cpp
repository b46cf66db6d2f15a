/*
 * Keeps an atomic pointer to a substitute clock; while it is null, callers get SystemClock.
 */
#include "link/link_clock.h"

#include <atomic>

namespace xdsl {
namespace {

std::atomic<IClock*> g_clock{nullptr};

}  // namespace

void SetLinkClock(IClock* clock) {
    g_clock = clock;
}

IClock& LinkClock() {
    IClock* clock = g_clock.load();
    return clock ? *clock : SystemClock();
}

}  // namespace xdsl
