// Window handles and window messages across threads: the registry of live windows and the
// dispatcher that runs work on the user-interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/message.h"

namespace xdsl {

// Runs closures on the user-interface thread. The UI loop (the Qt event loop in the program, a
// CPlainUiLoop in tests and the command-line tool) attaches itself, installs a wake hook that makes
// it call RunPending soon, and calls Shutdown when it ends. After Shutdown nothing more runs and
// every waiting SendWindowMessage returns 0, so no worker ever hangs on a UI that has gone.
class CUiDispatcher {
  public:
    static CUiDispatcher& Instance();

    // Makes the calling thread the UI thread and opens the dispatcher (again) for work.
    void Attach(std::function<void()> wake);
    // Closes the dispatcher: pending closures are dropped; waiting senders get 0.
    void Shutdown();
    bool IsUiThread() const;
    bool IsOpen();

    // Queues a closure for the UI thread; false (and dropped) when the dispatcher is closed.
    bool Post(std::function<void()> work);
    // Runs the closures queued so far, one at a time (a closure may open a nested loop).
    void RunPending();
    // Blocks the calling worker until `work` has run on the UI thread; false when the UI closed
    // first. On the UI thread it runs `work` directly.
    bool RunAndWait(const std::function<void()>& work);

  private:
    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_doneCv;
    std::deque<std::function<void()>> m_pending;
    std::function<void()> m_wake;  // called under m_mutex: it must not call back into the dispatcher
    bool m_open = false;
    uint64_t m_generation = 0;                  // bumped by Shutdown, so waiters can tell their work was dropped
    std::atomic<std::thread::id> m_uiThread{};  // set by Attach, read by any thread
};

// Live windows by handle. A window registers when it is created and unregisters when it is
// destroyed, both on the UI thread; a message to a handle that no longer resolves is dropped.
class CWindowRegistry {
  public:
    using Handler = std::function<intptr_t(const Message&)>;

    static CWindowRegistry& Instance();
    WindowHandle Register(Handler handler);
    void Unregister(WindowHandle window);
    bool IsWindow(WindowHandle window);
    // Calls the window's handler on the current (UI) thread; 0 when the window has gone.
    intptr_t Deliver(WindowHandle window, const Message& msg);

  private:
    std::mutex m_mutex;  // guards m_windows and m_next
    std::unordered_map<WindowHandle, std::shared_ptr<Handler>> m_windows;
    WindowHandle m_next = 1;
};

// Queues the message for the window on the UI thread and returns at once; false when the UI is
// closed or the handle names no live window.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs the window's handler on the UI thread and returns its result; blocks a worker until then.
// Returns 0 and drops the message when the window or the UI has gone.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace xdsl
