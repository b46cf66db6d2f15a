// The keep-alive thread and the keep-alive word.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/worker_thread.h"

namespace xdsl {

inline constexpr std::string_view kDefaultKeepAliveWord = "tulep";
inline constexpr std::chrono::milliseconds kKeepAlivePeriod{4000};

// The keep-alive word (five lower-case letters the tester's console does not know); a setting of
// the link with the built-in value "tulep". Set before the keep-alive thread starts.
void SetKeepAliveWord(std::string word);
std::string KeepAliveWord();
// The word followed by "\n", as it is queued.
std::string KeepAliveLine();

// Started once by StartKeepAliveThread (main frame creation, the command-line tool) and runs until
// RequestStop or WM_LINK_STOP at program exit. Every 4 s of the link clock it takes the
// WM_LINK_ALIVE messages that came (each carries its time of arrival in lParam), applies
// CKeepAliveRule and then queues the keep-alive line or calls Disconnect. It touches only the link
// manager (IsConnected, QueueSend, Disconnect) and its own rule.
int KeepAliveThreadProc(CWorkerThread& self);

}  // namespace xdsl
