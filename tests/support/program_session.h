// The whole program connected to a tester, for the benchmarks that run it as a user does: an
// event loop of their own, the connect that waits for the tester to be ready, and a count of the
// refreshes that reach the open view. UI thread only; needs the program's libraries (xdsltm_app).
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/test_manager_app.h"
#include "link/link_manager.h"
#include "link/link_threads.h"
#include "platform/window_registry.h"

namespace xdsl::test {

// Runs the events for `duration` in a loop of its own: quitting the application's would close
// the main frame (and ask first).
inline void RunEventLoop(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts `app` with its lock in `lockFolder`, opens `device` and waits up to 15 s until the
// keep-alive line has made the tester ready. False, after a line on standard error that starts
// with `who`, when any of it fails.
inline bool ConnectProgram(CTestManagerApp& app, const std::string& lockFolder, const std::string& device,
                           const char* who) {
    if (!app.InitInstance(lockFolder) || !StartLinkThreads() || !OpenLinkPort(device)) {
        std::fprintf(stderr, "%s: no link to the simulated tester\n", who);
        return false;
    }
    CLinkManager* link = CLinkManager::Instance();
    for (int waited = 0; !link->IsReady() && waited < 150; ++waited) {
        RunEventLoop(std::chrono::milliseconds(100));
    }
    if (!link->IsReady()) {
        std::fprintf(stderr, "%s: the tester never became ready\n", who);
        return false;
    }
    return true;
}

// Counts the refreshes that reach the link's data window while it lives, without taking them
// from that window: it stands in as the data window and hands every message on.
class CRefreshCounter {
  public:
    explicit CRefreshCounter(CLinkManager& link) : m_link(link), m_view(link.GetDataWindow()) {
        m_counter = CWindowRegistry::Instance().Register([this](const Message& msg) -> intptr_t {
            ++m_count;
            return CWindowRegistry::Instance().Deliver(m_view, msg);
        });
        m_link.SetDataWindow(m_counter);
    }
    ~CRefreshCounter() {
        m_link.SetDataWindow(m_view);
        CWindowRegistry::Instance().Unregister(m_counter);
    }
    CRefreshCounter(const CRefreshCounter&) = delete;
    CRefreshCounter& operator=(const CRefreshCounter&) = delete;

    int Count() const { return m_count; }

  private:
    CLinkManager& m_link;
    WindowHandle m_view;
    WindowHandle m_counter{};
    int m_count = 0;
};

}  // namespace xdsl::test
