/*
 * Runs the link on three worker threads that meet in CLinkManager. The receive thread gathers
 * bytes posted as WM_LINK_RXCHAR into replies, then routes frames to RouteFrame and text to a
 * parser or to the sign-of-life branch. The send thread passes on queued blocks at a fixed pace,
 * while the keep-alive thread queues a line on each connected pass and disconnects after too long
 * a silence. StartLinkThreads has to run before OpenLinkPort, which opens the port for the
 * registered receive thread.
 */
#include "link/link_threads.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "link/bits_parser.h"
#include "link/frame.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/stats_parser.h"

namespace xdsl {
namespace {

// SendNext handles one block per pass, so a full queue of 101 blocks takes about 50 seconds to
// drain.
constexpr std::chrono::milliseconds kSendPeriod{500};
constexpr std::chrono::milliseconds kKeepAlivePeriod{4000};

std::mutex g_wordMutex;  // guards g_keepAliveWord
std::string g_keepAliveWord(kDefaultKeepAliveWord);

// Not owned; null selects SystemClock. The send and keep-alive threads take their reference once
// at start, so a clock set later does not reach them while they run.
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

void SetKeepAliveWord(std::string word) {
    std::lock_guard lock(g_wordMutex);
    g_keepAliveWord = std::move(word);
}

std::string KeepAliveWord() {
    std::lock_guard lock(g_wordMutex);
    return g_keepAliveWord;
}

std::string KeepAliveLine() {
    return KeepAliveWord() + "\n";
}

void SetLinkClock(IClock* clock) {
    g_clock = clock;
}

IClock& LinkClock() {
    IClock* clock = g_clock.load();
    return clock ? *clock : SystemClock();
}

CReplyAssembler::CReplyAssembler() {
    m_buffer.reserve(kAssemblySize);
}

std::optional<std::vector<uint8_t>> CReplyAssembler::Feed(uint8_t byte) {
    if (m_buffer.size() >= kAssemblySize) {
        // Full without ">": the contents and this byte are discarded, assembly starts again.
        m_buffer.clear();
        return std::nullopt;
    }
    m_buffer.push_back(byte);
    if (byte != kFrameEnd) {
        return std::nullopt;
    }
    // Copied, not moved, so that m_buffer keeps the capacity reserved in the constructor for the
    // next reply.
    std::vector<uint8_t> reply(m_buffer);
    m_buffer.clear();
    return reply;
}

void HandleAssembly(const std::vector<uint8_t>& assembly) {
    if (assembly.empty()) {
        return;
    }
    if (assembly[0] == kFrameStart) {
        RouteFrame(assembly.data(), assembly.size());
        return;
    }
    // Text up to its first zero byte.
    const char* text = reinterpret_cast<const char*>(assembly.data());
    // The vector has no terminating zero, so the search is bounded by its size; bytes 61 62 00 63
    // give "ab".
    size_t length = strnlen(text, assembly.size());
    DispatchTextReply(std::string(text, length));
}

void DispatchTextReply(const std::string& text) {
    // The first match wins: a statistics reply that also contains "not found" goes to the parser
    // and does not count as a sign of life.
    if (text.find("adsl info --stats") != std::string::npos) {
        ParseStatsReply(text);
    } else if (text.find("adsl info --Bits") != std::string::npos) {
        ParseBitsReply(text);
    } else if (text.find("not found") != std::string::npos) {
        if (CLinkManager* link = CLinkManager::Instance()) {
            PostThreadMessage(link->GetKeepAliveThread(), WM_LINK_ALIVE, 0, 0);
            link->SetReady(1);
        }
    }
}

CKeepAliveRule::Action CKeepAliveRule::Cycle(int64_t nowSeconds, bool connected) {
    Action action;
    // With m_clock at 100, a pass at 160 changes nothing and one at 164 disconnects. Restarting
    // m_clock keeps the following pass from disconnecting again.
    if (nowSeconds - m_clock > 60) {
        m_clock = nowSeconds;
        action.disconnect = connected;
        // The disconnect clears the flag, so no line is queued in the same cycle.
        connected = false;
    }
    action.queueLine = connected;
    return action;
}

int ReceiveThreadProc(CWorkerThread& self) {
    CReplyAssembler assembler;
    while (true) {
        Message msg = self.Queue().Get();
        if (msg.message == WM_LINK_STOP) {
            return 0;
        }
        if (msg.message == WM_LINK_LOST) {
            // The device has gone: every byte it delivered was handled above; drop to idle.
            if (CLinkManager* link = CLinkManager::Instance()) {
                link->Disconnect();
            }
            continue;
        }
        if (msg.message != WM_LINK_RXCHAR) {
            continue;
        }
        if (auto reply = assembler.Feed(static_cast<uint8_t>(msg.wParam))) {
            HandleAssembly(*reply);
        }
    }
}

int SendThreadProc(CWorkerThread& self) {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return -1;
    }
    IClock& clock = LinkClock();
    while (true) {
        // Peek leaves a stop in the queue. Other messages are removed one per pass, so a stop
        // behind two of them is seen on the third pass, unless StopRequested reports it sooner.
        auto head = self.Queue().Peek();
        if ((head && head->message == WM_LINK_STOP) || self.StopRequested()) {
            return 0;
        }
        if (head) {
            self.Queue().Get();  // any other message is of no use here; keep the head free for a stop
        }
        link->SendNext();
        clock.SleepFor(kSendPeriod, &self);
    }
}

int KeepAliveThreadProc(CWorkerThread& self) {
    IClock& clock = LinkClock();
    auto seconds = [&clock] { return static_cast<int64_t>(clock.Now().count() / 1000); };
    CKeepAliveRule rule(seconds());
    while (!self.StopRequested()) {
        int64_t now = seconds();
        // Taken without waiting and before Cycle, so an answer at the head of the queue restarts
        // the silence count before it is tested.
        if (auto msg = self.Queue().GetFor(std::chrono::milliseconds(0))) {
            if (msg->message == WM_LINK_ALIVE) {
                rule.Alive(seconds());
            } else if (msg->message == WM_LINK_STOP) {
                return 0;
            }
        }
        CLinkManager* link = CLinkManager::Instance();
        if (link == nullptr) {
            return -1;
        }
        auto action = rule.Cycle(now, link->IsConnected() != 0);
        if (action.disconnect) {
            link->Disconnect();
        }
        // Read again after a possible Disconnect, so that no line is queued for a link just
        // dropped.
        if (link->IsConnected()) {
            std::string line = KeepAliveLine();
            link->QueueSend(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
        }
        if (!clock.SleepFor(kKeepAlivePeriod, &self)) {
            return 0;
        }
    }
    return 0;
}

bool StartLinkThreads() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return false;
    }
    auto receive = CWorkerThread::Start(ReceiveThreadProc);
    auto send = CWorkerThread::Start(SendThreadProc);
    // Neither thread is registered unless both started; a lone one is told to stop and the manager
    // keeps its earlier registrations.
    if (!receive || !send) {
        for (auto* t : {receive.get(), send.get()}) {
            if (t) {
                t->Queue().Post({WM_LINK_STOP, 0, 0});
            }
        }
        return false;
    }
    link->SetReceiveThread(std::move(receive));
    link->SetSendThread(std::move(send));
    return true;
}

bool OpenLinkPort(const std::string& portName) {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return false;
    }
    if (link->OpenPort(link->GetReceiveThread(), portName)) {
        link->SetConnected(1);
        return true;
    }
    // Without a port the two threads have no work, so both are told to end; another attempt needs
    // StartLinkThreads again.
    PostThreadMessage(link->GetReceiveThread(), WM_LINK_STOP, 0, 0);
    PostThreadMessage(link->GetSendThread(), WM_LINK_STOP, 0, 0);
    return false;
}

bool StartKeepAliveThread() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return false;
    }
    auto thread = CWorkerThread::Start(KeepAliveThreadProc);
    if (!thread) {
        return false;
    }
    link->SetKeepAliveThread(std::move(thread));
    return true;
}

}  // namespace xdsl
