#include "platform/window_registry.h"

namespace xdsl {

CUiDispatcher& CUiDispatcher::Instance() {
    static CUiDispatcher* dispatcher = new CUiDispatcher;  // never destroyed: workers may outlive statics
    return *dispatcher;
}

void CUiDispatcher::Attach(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    m_uiThread.store(std::this_thread::get_id());
    m_wake = std::move(wake);
    m_open = true;
}

void CUiDispatcher::Shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        ++m_generation;
        dropped.swap(m_pending);
        m_wake = nullptr;
    }
    m_doneCv.notify_all();
    // `dropped` is destroyed here, outside the lock.
}

bool CUiDispatcher::IsUiThread() const {
    return std::this_thread::get_id() == m_uiThread.load();
}

bool CUiDispatcher::IsOpen() {
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool CUiDispatcher::Post(std::function<void()> work) {
    // The wake runs under the lock, so that Shutdown, which takes the same lock, cannot finish
    // (and the loop behind the wake cannot go away) while a poster is still waking it.
    std::lock_guard lock(m_mutex);
    if (!m_open) {
        return false;
    }
    m_pending.push_back(std::move(work));
    if (m_wake) {
        m_wake();
    }
    return true;
}

void CUiDispatcher::RunPending() {
    // Only what was queued before this call runs now, so a closure that posts again cannot keep
    // the loop here for ever.
    size_t count;
    {
        std::lock_guard lock(m_mutex);
        count = m_pending.size();
    }
    for (; count > 0; --count) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (!m_open || m_pending.empty()) {
                return;
            }
            work = std::move(m_pending.front());
            m_pending.pop_front();
        }
        work();
    }
}

bool CUiDispatcher::RunAndWait(const std::function<void()>& work) {
    if (!IsOpen()) {
        return false;
    }
    if (IsUiThread()) {
        work();
        return true;
    }
    // The completion state is shared with the queued closure, which may outlive this call when
    // the UI shuts down first.
    struct State {
        bool started = false;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = m_generation;
    }
    bool queued = Post([this, state, &work] {
        {
            std::lock_guard lock(m_mutex);
            state->started = true;
        }
        work();
        {
            std::lock_guard lock(m_mutex);
            state->done = true;
        }
        m_doneCv.notify_all();
    });
    if (!queued) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    // Once the closure has started it refers to `work`, so wait for its end even after a shutdown.
    m_doneCv.wait(lock, [&] { return state->done || (m_generation != generation && !state->started); });
    return state->done;
}

CWindowRegistry& CWindowRegistry::Instance() {
    static CWindowRegistry* registry = new CWindowRegistry;
    return *registry;
}

WindowHandle CWindowRegistry::Register(Handler handler) {
    std::lock_guard lock(m_mutex);
    WindowHandle handle = m_next++;
    m_windows[handle] = std::make_shared<Handler>(std::move(handler));
    return handle;
}

void CWindowRegistry::Unregister(WindowHandle window) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(window);
}

bool CWindowRegistry::IsWindow(WindowHandle window) {
    std::lock_guard lock(m_mutex);
    return m_windows.count(window) != 0;
}

intptr_t CWindowRegistry::Deliver(WindowHandle window, const Message& msg) {
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(window);
        if (it == m_windows.end()) {
            return 0;
        }
        handler = it->second;
    }
    return (*handler)(msg);
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == 0 || !CWindowRegistry::Instance().IsWindow(window)) {
        return false;
    }
    Message msg{message, wParam, lParam};
    return CUiDispatcher::Instance().Post([window, msg] { CWindowRegistry::Instance().Deliver(window, msg); });
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == 0) {
        return 0;
    }
    Message msg{message, wParam, lParam};
    intptr_t result = 0;
    CUiDispatcher::Instance().RunAndWait([&] { result = CWindowRegistry::Instance().Deliver(window, msg); });
    return result;
}

}  // namespace xdsl
