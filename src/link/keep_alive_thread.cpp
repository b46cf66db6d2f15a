/*
 * Runs the loop that keeps a connected link talking and closes it after too long a silence. Each
 * pass empties the thread's queue into a CKeepAliveRule, lets the rule decide, and carries the
 * decision out through the link manager before sleeping. The word sits behind a mutex because the
 * handshake builds the same line on another thread.
 */
#include "link/keep_alive_thread.h"

#include <mutex>

#include "link/keep_alive_rule.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/link_messages.h"

namespace xdsl {
namespace {

std::mutex g_wordMutex;  // guards g_keepAliveWord
std::string g_keepAliveWord(kDefaultKeepAliveWord);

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

int KeepAliveThreadProc(CWorkerThread& self) {
    IClock& clock = LinkClock();
    CKeepAliveRule rule(clock.Now());
    while (!self.StopRequested()) {
        auto now = clock.Now();
        CLinkManager* link = CLinkManager::Instance();
        if (link == nullptr) {
            return -1;
        }
        // Looked at before the messages: a connection made since has posted its reset already.
        bool connected = link->IsConnected();
        // The zero wait empties the queue without blocking, so every sign of life already queued
        // counts before the rule judges the silence.
        while (auto msg = self.Queue().GetFor(std::chrono::milliseconds(0))) {
            if (msg->message == WM_LINK_ALIVE) {
                rule.Alive(std::chrono::milliseconds(msg->lParam));
            } else if (msg->message == WM_LINK_STOP) {
                return 0;
            }
        }
        auto action = rule.Cycle(now, connected);
        if (action.disconnect) {
            link->Disconnect();
        }
        // Asked again because the link may have dropped since the first look, and QueueSend takes
        // a line even without a connection.
        if (action.queueLine && link->IsConnected()) {
            std::string line = KeepAliveLine();
            link->QueueSend(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
        }
        if (!clock.SleepFor(kKeepAlivePeriod, &self)) {
            return 0;
        }
    }
    return 0;
}

}  // namespace xdsl
