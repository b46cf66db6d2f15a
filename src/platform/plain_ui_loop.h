// A user-interface loop without windows, for the command-line tool and the tests: the same
// contract as the Qt event loop (work posted to the UI thread runs here, in order).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace xdsl {

// Attaches the calling thread as UI thread on construction and shuts the dispatcher down on
// destruction, so workers blocked in SendWindowMessage are released.
class CPlainUiLoop {
  public:
    CPlainUiLoop();
    ~CPlainUiLoop();
    CPlainUiLoop(const CPlainUiLoop&) = delete;
    CPlainUiLoop& operator=(const CPlainUiLoop&) = delete;

    // Runs posted work until `done` is true or `timeout` passes; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs posted work for `duration`.
    void RunFor(std::chrono::milliseconds duration);
    // Makes RunUntil and RunFor return at their next look (any thread).
    void Quit();

  private:
    void Wake();

    std::mutex m_mutex;  // guards m_woken and m_quit
    std::condition_variable m_cv;
    bool m_woken = false;
    bool m_quit = false;
};

}  // namespace xdsl
