/*
 * Brings the link up in separate steps and hands each started thread to the link manager, which
 * the other steps then ask for it. StartLinkThreads comes first, since OpenLinkPort passes the
 * registered receive thread to OpenPort. OpenLinkPort then resets the keep-alive clock and marks
 * the link connected. Each step returns false when there is no link manager.
 */
#include "link/connect.h"

#include <mutex>

#include "link/keep_alive_thread.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/receive_thread.h"
#include "link/send_thread.h"

namespace xdsl {
namespace {

std::mutex g_hookMutex;  // guards g_connectWindowHook
std::function<void()> g_connectWindowHook;

// Only posts the stop messages; it does not wait for the threads to end.
void StopLinkThreads(CLinkManager& link) {
    PostThreadMessage(link.GetReceiveThread(), WM_LINK_STOP, 0, 0);
    PostThreadMessage(link.GetSendThread(), WM_LINK_STOP, 0, 0);
}

}  // namespace

bool StartLinkThreads() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return false;
    }
    auto receive = CWorkerThread::Start(ReceiveThreadProc);
    auto send = CWorkerThread::Start(SendThreadProc);
    if (!receive || !send) {
        // One of the two may have started. It is not registered yet, so the stop goes straight to
        // its own queue.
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
    if (!link->OpenPort(link->GetReceiveThread(), portName)) {
        StopLinkThreads(*link);
        return false;
    }
    // Before the mark, so the keep-alive thread, which looks at the flag before its messages,
    // never judges the new connection by an old clock.
    PostThreadMessage(link->GetKeepAliveThread(), WM_LINK_ALIVE, 0, static_cast<intptr_t>(LinkClock().Now().count()));
    // Copied under the lock but run outside it, so a hook may itself call SetConnectWindowHook
    // without deadlocking.
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_connectWindowHook;
    }
    if (hook) {
        hook();
    }
    if (!link->MarkConnected()) {
        StopLinkThreads(*link);
        return false;
    }
    return true;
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
    // Registered only after a successful start, so a failure leaves the manager's keep-alive
    // thread as it was.
    link->SetKeepAliveThread(std::move(thread));
    return true;
}

void SetConnectWindowHook(std::function<void()> hook) {
    std::lock_guard lock(g_hookMutex);
    g_connectWindowHook = std::move(hook);
}

}  // namespace xdsl
