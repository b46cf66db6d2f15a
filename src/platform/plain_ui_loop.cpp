/*
 * Alternates between running the dispatcher's pending work and sleeping on a condition variable,
 * with a look at the predicate in between. Wake and Quit set their flags under the mutex before
 * notifying, so a call made while work is running still ends the next wait. Work and predicate run
 * without the mutex.
 */
#include "platform/plain_ui_loop.h"

#include <algorithm>

#include "platform/window_registry.h"

namespace xdsl {

CPlainUiLoop::CPlainUiLoop() {
    CUiDispatcher::Instance().Attach([this] { Wake(); });
}

CPlainUiLoop::~CPlainUiLoop() {
    CUiDispatcher::Instance().Shutdown();
}

void CPlainUiLoop::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
}

void CPlainUiLoop::Quit() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_one();
}

bool CPlainUiLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return RunUntil(done, timeout, timeout);
}

bool CPlainUiLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                            std::chrono::milliseconds recheck) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        std::lock_guard lock(m_mutex);
        // A Quit made before this call is forgotten.
        m_quit = false;
    }
    while (true) {
        CUiDispatcher::Instance().RunPending();
        if (done && done()) {
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return done ? done() : false;
        }
        std::unique_lock lock(m_mutex);
        // With a timeout of 1000 ms and a recheck of 300 ms, quiet waits end at about 300, 600,
        // 900 and 1000 ms.
        m_cv.wait_until(lock, std::min(deadline, now + recheck), [this] { return m_woken || m_quit; });
        m_woken = false;
        if (m_quit) {
            // Released first, because pending work may call Wake or Quit, which take this mutex.
            lock.unlock();
            CUiDispatcher::Instance().RunPending();
            return done ? done() : false;
        }
    }
}

void CPlainUiLoop::RunFor(std::chrono::milliseconds duration) {
    RunUntil(nullptr, duration);
}

}  // namespace xdsl
