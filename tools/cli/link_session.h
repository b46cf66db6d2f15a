// One connection to the tester for the subcommands that talk to it.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/link_events.h"
#include "platform/plain_ui_loop.h"

namespace xdsl::cli {

// A link window for the life of a wait, registered as handshake or data window: the link's
// frames and refreshes go to the functions that are set.
class CScopedWindow : private ILinkEvents {
  public:
    using FrameHandler = std::function<void(const LinkFrame&)>;
    using RefreshHandler = std::function<void()>;  // a statistics or bit-table refresh

    explicit CScopedWindow(FrameHandler frame, RefreshHandler refresh = nullptr);
    WindowHandle Handle() const { return m_window.Handle(); }

  private:
    void OnLinkFrame(const LinkFrame& frame) override;
    void OnStatisticsRefresh(uint64_t generation) override;
    void OnBitsRefresh() override;

    FrameHandler m_frame;
    RefreshHandler m_refresh;
    CLinkWindow m_window;  // after the handlers: registered once they are in place
};

// Created on the main thread before any other thread runs, and used there alone: it blocks
// SIGINT and SIGTERM (a thread of its own waits for them and wakes the loop), makes the main
// thread the UI thread with a CPlainUiLoop, starts the keep-alive thread and wakes the loop
// whenever the link changes state, so every wait sleeps until something happens or its deadline.
// Destruction closes the link and joins every thread. Progress and failures go to standard error.
class CLinkSession {
  public:
    CLinkSession();
    ~CLinkSession();
    CLinkSession(const CLinkSession&) = delete;
    CLinkSession& operator=(const CLinkSession&) = delete;

    // Connects as the Connect command does: the link threads, 1000 ms, the port, the handshake,
    // then the tester's answer to the keep-alive line. kExitOk once ready, else kExitFailed with the
    // reason; a dropped link or a signal ends it at once.
    int Connect(const std::string& port);

    // Polls as the live views do: `command` every 3000 ms while ready, and `onRefresh` for each
    // refresh the data window is told of (false from it, a failed write, ends the run). Ends after
    // `polls` refreshes (0: until a signal, which then counts as success), when a poll has had no
    // refresh for `timeout`, or when the link drops.
    int Poll(const std::string& command, long polls, std::chrono::seconds timeout,
             const std::function<bool()>& onRefresh);

    // A command polled every `period` while ready, the first time `first` after the polls start.
    struct PollCommand {
        std::string text;
        std::chrono::milliseconds period{3000};
        std::chrono::milliseconds first{3000};
    };
    // Poll with several commands, each on its own schedule; the tester answers in order, so each
    // refresh answers the oldest poll still waiting, whose index in `commands` `onRefresh` is given.
    int Poll(const std::vector<PollCommand>& commands, long polls, std::chrono::seconds timeout,
             const std::function<bool(size_t command)>& onRefresh);

    // Connect, then Poll, as one run of `polls` refreshes in all (0: until a signal). With a
    // `reconnectPause`, a failed connection, a dropped link or a poll without answer is followed by
    // that pause and a new connection, until the run is done, a signal comes or `onRefresh`
    // refuses; `connected` runs once each connection is ready, `ended` when its polls end.
    struct PollRun {
        std::string port;
        std::vector<PollCommand> commands;
        long polls = 0;
        std::chrono::seconds timeout{15};
        std::optional<std::chrono::seconds> reconnectPause;
        std::function<void()> connected;
        std::function<void()> ended;
        std::function<bool(size_t command)> onRefresh;
    };
    int Run(const PollRun& run);

    bool Interrupted() const { return m_signal != 0; }

    enum class WaitEnd { kDone, kDeadline, kInterrupted, kDropped };
    // Runs the loop until `done`, `deadline`, a signal or, with `needLink`, the link's drop.
    WaitEnd WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline, bool needLink);
    // The handshake of the Connect command (and of the box that follows a Set): kExitOk once the
    // tester reports its modem ready, else kExitFailed with the reason.
    int Handshake();

    // After a wait ended with kDropped: "the link was dropped", or nothing when the port has told
    // its own cause (a lost connection or a failed write, already on standard error).
    std::string DroppedReason();
    // Prints "xdsltm-cli: " and DroppedReason() when there is one.
    void ReportDropped();

    // The port's box text as the tool's one line: "xdsltm-cli: the connection to the tester on
    // /dev/ttyUSB0 was lost (Input/output error)"; the advice meant for the program's box is left out.
    static std::string PortMessageLine(const std::string& boxText);

  private:
    std::unique_ptr<CPlainUiLoop> m_ui;
    std::atomic<int> m_signal{0};  // the signal that asked the run to end, set by m_signalThread
    std::atomic<bool> m_closing{false};
    bool m_portReported = false;  // the port printed a failure of its own (main thread only)
    std::thread m_signalThread;
};

}  // namespace xdsl::cli
