// A user-interface loop without windows, for the command-line tool and the tests: the same
// contract as the Qt event loop (work posted to the UI thread runs here, in order).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace xdsl {

// Attaches the calling thread as UI thread on construction and shuts the dispatcher down on
// destruction, so workers blocked in SendWindowMessage are released. Between pieces of work the
// loop sleeps: it wakes for posted work, Wake, Quit and its deadline only.
class CPlainUiLoop {
  public:
    CPlainUiLoop();
    ~CPlainUiLoop();
    CPlainUiLoop(const CPlainUiLoop&) = delete;
    CPlainUiLoop& operator=(const CPlainUiLoop&) = delete;

    // Runs posted work until `done` is true or `timeout` passes; returns `done()`. `done` is
    // looked at after each run of posted work and after each Wake, so state that another thread
    // changes without posting must be announced with Wake.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // The same, also looking at `done` every `recheck` (tests watching state nobody announces).
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                  std::chrono::milliseconds recheck);
    // Runs posted work for `duration`.
    void RunFor(std::chrono::milliseconds duration);
    // Makes a running RunUntil look at its predicate again (any thread, also a signal-waiting one).
    void Wake();
    // Makes RunUntil and RunFor return at their next look (any thread).
    void Quit();

  private:
    std::mutex m_mutex;  // guards m_woken and m_quit
    std::condition_variable m_cv;
    bool m_woken = false;
    bool m_quit = false;
};

}  // namespace xdsl
