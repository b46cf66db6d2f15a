/*
 * Runs the tester connection from the main thread, where every wait sleeps in the UI loop until a
 * condition holds, a signal comes, the link drops or a deadline passes. Run repeats Connect and
 * Poll; Connect starts the link threads, opens the port and goes through Handshake before it waits
 * for the link to be ready. Frames and refreshes come in through a CScopedWindow whose handlers
 * change locals of the waiting method, and WaitFor then tests its condition again. The stored
 * signal is not cleared, so an interrupt also ends later waits.
 */
#include "link_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <pthread.h>

#include "exit_codes.h"
#include "link/connect.h"
#include "link/handshake.h"
#include "link/link_manager.h"
#include "platform/message_box.h"
#include "platform/port_open_error.h"

namespace xdsl::cli {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kOpenDelay = 1000ms;
constexpr auto kPollPeriod = 3000ms;
constexpr auto kReadyWait = 70s;  // the keep-alive thread drops a silent tester after about 60 s
constexpr auto kStopTimeout = 2000ms;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

CLinkManager& Link() {
    return *CLinkManager::Instance();
}

}  // namespace

CScopedWindow::CScopedWindow(FrameHandler frame, RefreshHandler refresh)
    : m_frame(std::move(frame)), m_refresh(std::move(refresh)), m_window(*this) {}

void CScopedWindow::OnLinkFrame(const LinkFrame& frame) {
    if (m_frame) {
        m_frame(frame);
    }
}

void CScopedWindow::OnStatisticsRefresh(uint64_t /*generation*/) {
    if (m_refresh) {
        m_refresh();
    }
}

void CScopedWindow::OnBitsRefresh() {
    if (m_refresh) {
        m_refresh();
    }
}

CLinkSession::CLinkSession() {
    // Blocked before any thread starts, so every thread inherits the mask and only the waiting
    // thread below receives them.
    sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    m_ui = std::make_unique<CPlainUiLoop>();
    m_signalThread = std::thread([this, stop] {
        int signal = 0;
        // m_closing is tested after sigwait returns, so the SIGTERM sent by the destructor ends
        // this loop without being stored as a request to stop.
        while (sigwait(&stop, &signal) == 0 && !m_closing) {
            m_signal = signal;
            m_ui->Wake();
        }
    });
    // The listener only wakes the loop; the wait in progress then reads the link's state itself.
    Link().SetStateListener([this] { m_ui->Wake(); });
    // The port's boxes run on this thread, which is the UI thread.
    SetErrorBoxHandler([this](const std::string& text, const std::string&) {
        std::fprintf(stderr, "%s\n", PortMessageLine(text).c_str());
        // Remembered so that DroppedReason does not add a second message for a failure the port
        // has already explained.
        m_portReported = true;
    });
    StartKeepAliveThread();
}

CLinkSession::~CLinkSession() {
    // The listener and the box handler both capture this, so they are taken away before the
    // members they use are destroyed.
    Link().SetStateListener(nullptr);
    SetErrorBoxHandler(nullptr);
    // Must be set before the signal is sent: in the other order the thread could store SIGTERM, go
    // back to sigwait and leave the join below waiting for good.
    m_closing = true;
    pthread_kill(m_signalThread.native_handle(), SIGTERM);
    m_signalThread.join();
    // The loop shuts the dispatcher down, so no worker waits on the UI any more; then the link.
    m_ui.reset();
    Link().StopAllThreads(kStopTimeout);
}

CLinkSession::WaitEnd CLinkSession::WaitFor(const std::function<bool()>& done, SteadyClock::time_point deadline,
                                            bool needLink) {
    auto over = [&] { return done() || Interrupted() || (needLink && !Link().IsConnected()); };
    // Rounded up, so the loop does not wake just short of the deadline: 0.4 ms left becomes 1 ms,
    // where truncation would give 0 and make a calling loop spin. A deadline already past gives a
    // negative value, which becomes 0 ms below.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    m_ui->RunUntil(over, std::max(left, 0ms));
    // Tested again in order of priority, because RunUntil ends for several reasons: a condition
    // that holds wins over a signal or a drop that came at the same moment.
    if (done()) {
        return WaitEnd::kDone;
    }
    if (Interrupted()) {
        return WaitEnd::kInterrupted;
    }
    if (needLink && !Link().IsConnected()) {
        return WaitEnd::kDropped;
    }
    return WaitEnd::kDeadline;
}

int CLinkSession::Connect(const std::string& port) {
    std::fprintf(stderr, "Connecting to %s ...\n", port.c_str());
    if (!StartLinkThreads()) {
        std::fputs("xdsltm-cli: cannot start the link threads\n", stderr);
        return kExitFailed;
    }
    // A condition that never holds turns the wait into a pause that a signal can cut short. The
    // link is not required, as the port is opened only afterwards.
    if (WaitFor([] { return false; }, SteadyClock::now() + kOpenDelay, false) == WaitEnd::kInterrupted) {
        std::fputs("xdsltm-cli: interrupted\n", stderr);
        return kExitFailed;
    }
    if (!OpenLinkPort(port)) {
        std::fputs("Bad serial port\n", stderr);
        if (int error = Link().LastOpenError()) {
            std::fprintf(stderr, "%s\n", DescribePortOpenError(port, error).c_str());
        }
        return kExitFailed;
    }
    if (int result = Handshake(); result != kExitOk) {
        return result;
    }
    std::fputs("Waiting for the tester ...\n", stderr);
    // The 70 s outlast the keep-alive thread's own limit of about 60 s, so a silent tester
    // normally ends this wait as kDropped, and the deadline is the fallback.
    switch (WaitFor([] { return Link().IsReady(); }, SteadyClock::now() + kReadyWait, true)) {
        case WaitEnd::kDone:
            std::fputs("Ready.\n", stderr);
            return kExitOk;
        case WaitEnd::kInterrupted:
            std::fputs("xdsltm-cli: interrupted\n", stderr);
            return kExitFailed;
        case WaitEnd::kDropped:
            ReportDropped();
            return kExitFailed;
        case WaitEnd::kDeadline:
            break;
    }
    std::fputs("xdsltm-cli: the tester did not answer\n", stderr);
    return kExitFailed;
}

int CLinkSession::Handshake() {
    std::fputs(CHandshake::kInitText, stderr);
    std::fputc('\n', stderr);
    IClock& clock = SystemClock();
    CHandshake handshake(clock);
    handshake.Start();
    // Declared after the handshake it refers to, so it is destroyed first and no frame can reach a
    // handshake that is gone.
    CScopedWindow window([&](const LinkFrame& frame) { handshake.OnFrame(frame.bytes.data(), frame.bytes.size()); });
    Link().SetHandshakeWindow(window.Handle());
    auto finished = [&] { return handshake.GetState() != CHandshake::Waiting; };
    WaitEnd end = WaitEnd::kDeadline;
    // Sleeps until the handshake's next request or time-out, a frame, a signal or a drop.
    while (handshake.Poll() == CHandshake::Waiting) {
        // The handshake's clock and steady_clock need not share a starting point, so only the time
        // left is carried over: a request due in 200 ms gives a deadline 200 ms from now.
        end = WaitFor(finished, SteadyClock::now() + (handshake.NextDue() - clock.Now()), true);
        if (end == WaitEnd::kInterrupted || end == WaitEnd::kDropped) {
            break;
        }
    }
    Link().SetHandshakeWindow(0);
    switch (handshake.GetState()) {
        case CHandshake::Done:
            return kExitOk;
        case CHandshake::TimedOut:
            std::fputs(CHandshake::kFailedText, stderr);
            std::fputc('\n', stderr);
            return kExitFailed;
        case CHandshake::Waiting:
            break;
    }
    // A handshake still waiting here means the loop was broken off, so end is either kInterrupted
    // or kDropped.
    if (end == WaitEnd::kInterrupted) {
        std::fputs("xdsltm-cli: interrupted\n", stderr);
    } else {
        ReportDropped();
    }
    return kExitFailed;
}

int CLinkSession::Poll(const std::string& command, long polls, std::chrono::seconds timeout,
                       const std::function<bool()>& onRefresh) {
    // With a single command the index is always 0, so it is not passed on to the caller.
    return Poll({PollCommand{command, kPollPeriod, kPollPeriod}}, polls, timeout, [&](size_t) { return onRefresh(); });
}

int CLinkSession::Poll(const std::vector<PollCommand>& commands, long polls, std::chrono::seconds timeout,
                       const std::function<bool(size_t command)>& onRefresh) {
    long refreshes = 0;
    bool outputFailed = false;
    struct Unanswered {
        SteadyClock::time_point queued;
        size_t command;
    };
    std::deque<Unanswered> unanswered;  // the polls still waiting for their refresh, oldest first
    // Sends left over from earlier would bring refreshes that the list of unanswered polls knows
    // nothing of.
    Link().ClearSendQueue();
    CScopedWindow window(nullptr, [&] {
        // More refreshes can arrive before the wait returns; with polls at 3, a fourth is neither
        // counted nor passed on, nor is one that follows a failed write.
        if (outputFailed || (polls != 0 && refreshes >= polls)) {
            return;
        }
        // A refresh that comes while no poll is waiting still counts and is credited to command 0.
        size_t command = 0;
        if (!unanswered.empty()) {
            command = unanswered.front().command;
            unanswered.pop_front();
        }
        ++refreshes;
        outputFailed = !onRefresh(command);
    });
    Link().SetDataWindow(window.Handle());
    auto finished = [&] { return outputFailed || (polls != 0 && refreshes >= polls); };
    const auto start = SteadyClock::now();
    std::vector<SteadyClock::time_point> nextPolls;
    for (const PollCommand& command : commands) {
        nextPolls.push_back(start + command.first);
    }
    int result = kExitFailed;
    while (true) {
        // Needs at least one command, since the result of min_element is dereferenced. The wait
        // ends at the next poll due or, if sooner, when the oldest unanswered poll times out.
        auto deadline = *std::min_element(nextPolls.begin(), nextPolls.end());
        if (!unanswered.empty()) {
            deadline = std::min(deadline, unanswered.front().queued + timeout);
        }
        WaitEnd end = WaitFor(finished, deadline, true);
        if (end == WaitEnd::kDone) {
            result = outputFailed ? kExitFailed : kExitOk;
            break;
        }
        if (end == WaitEnd::kInterrupted) {
            std::fputs(polls == 0 ? "Stopped.\n" : "xdsltm-cli: interrupted\n", stderr);
            result = polls == 0 ? kExitOk : kExitFailed;
            break;
        }
        if (end == WaitEnd::kDropped) {
            ReportDropped();
            break;
        }
        auto now = SteadyClock::now();
        // Looking at the front is enough, as polls are queued in time order and share one timeout.
        // With 15 s, a poll sent at 3 s fails the run at 18 s, even if later ones were sent
        // meanwhile.
        if (!unanswered.empty() && now >= unanswered.front().queued + timeout) {
            const std::string& text = commands[unanswered.front().command].text;
            std::fprintf(stderr, "xdsltm-cli: the tester gave no answer to \"%s\" within %lld s\n",
                         text.substr(0, text.find('\r')).c_str(), static_cast<long long>(timeout.count()));
            break;
        }
        for (size_t i = 0; i < commands.size(); ++i) {
            if (now < nextPolls[i]) {
                continue;
            }
            const std::string& text = commands[i].text;
            // While the link is not ready the turn passes without a send, and so without a timeout
            // to wait for.
            if (Link().IsReady()) {
                Link().QueueSend(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
                unanswered.push_back({now, i});
            }
            // Steps over missed turns instead of sending them in a burst: due at 3 s with a period
            // of 3 s, and looked at only at 10 s, the next poll is at 12 s. The period must be
            // above zero for this loop to end.
            while (nextPolls[i] <= now) {
                nextPolls[i] += commands[i].period;
            }
        }
    }
    // Unregistered while the window still exists, since it is a local of this method.
    Link().SetDataWindow(0);
    return result;
}

int CLinkSession::Run(const PollRun& run) {
    long refreshes = 0;
    bool refused = false;
    auto onRefresh = [&](size_t command) {
        ++refreshes;
        refused = !run.onRefresh(command);
        return !refused;
    };
    for (;;) {
        int result = Connect(run.port);
        if (result == kExitOk) {
            if (run.connected) {
                run.connected();
            }
            // Refreshes are counted across connections, so a run of 10 that dropped after 4 asks
            // for 6 more. Zero means endless to Poll; the remainder cannot reach it, because a
            // completed run returns below.
            long left = run.polls == 0 ? 0 : run.polls - refreshes;
            result = Poll(run.commands, left, run.timeout, onRefresh);
            // Runs after the polls whatever their result, but not after a failed Connect, so it
            // pairs with connected.
            if (run.ended) {
                run.ended();
            }
        }
        // Done, stopped, refused, or no second try wanted.
        bool finished = run.polls != 0 && refreshes >= run.polls;
        if (!run.reconnectPause || finished || Interrupted() || refused) {
            return result;
        }
        Link().Disconnect();
        std::fprintf(stderr, "Connecting again in %lld s ...\n", static_cast<long long>(run.reconnectPause->count()));
        auto again = SteadyClock::now() + *run.reconnectPause;
        // The link is down on purpose during the pause, so only a signal may end it early; for an
        // endless run that is a normal stop.
        if (WaitFor([] { return false; }, again, false) == WaitEnd::kInterrupted) {
            std::fputs("Stopped.\n", stderr);
            return run.polls == 0 ? kExitOk : kExitFailed;
        }
    }
}

std::string CLinkSession::DroppedReason() {
    // The port object is gone once the link lock is free again; the box of a lost device was queued
    // to this thread before that and is printed by running the queued work.
    Link().IsPortOpen();
    m_ui->RunFor(0ms);
    return m_portReported ? std::string() : std::string("the link was dropped");
}

void CLinkSession::ReportDropped() {
    if (std::string reason = DroppedReason(); !reason.empty()) {
        std::fprintf(stderr, "xdsltm-cli: %s\n", reason.c_str());
    }
}

// Keeps the first line only, without its final full stop and with a small first letter, so "The
// port is busy.\nClose it." becomes "xdsltm-cli: the port is busy". Text without a line break is
// kept whole, and an empty one leaves just the prefix.
std::string CLinkSession::PortMessageLine(const std::string& boxText) {
    std::string line = boxText.substr(0, boxText.find('\n'));
    if (line.ends_with('.')) {
        line.pop_back();
    }
    if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') {
        line[0] = static_cast<char>(line[0] - 'A' + 'a');
    }
    return "xdsltm-cli: " + line;
}

}  // namespace xdsl::cli
