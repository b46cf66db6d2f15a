// The receive, send and keep-alive threads, and what a console text reply is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/worker_thread.h"

namespace xdsl {

inline constexpr std::string_view kDefaultKeepAliveWord = "tulep";
inline constexpr size_t kAssemblySize = 10240;

// The keep-alive word (five lower-case letters the tester's console does not know); a setting of
// the link with the built-in value "tulep". Set before the keep-alive thread starts.
void SetKeepAliveWord(std::string word);
std::string KeepAliveWord();
// The word followed by "\n", as it is queued.
std::string KeepAliveLine();

// The clock of the link threads (the real one unless a test sets its own before starting them).
void SetLinkClock(IClock* clock);
IClock& LinkClock();

// Collects received bytes up to ">" into one reply, in a 10240-byte buffer; a full buffer without
// ">" is discarded together with the byte that found it full.
class CReplyAssembler {
  public:
    CReplyAssembler();
    // Adds one byte; returns the complete reply (closing ">" included) when this byte ended it.
    std::optional<std::vector<uint8_t>> Feed(uint8_t byte);

  private:
    std::vector<uint8_t> m_buffer;  // the reply so far, at most kAssemblySize bytes
};

// Hands one complete assembly on: frames to RouteFrame, text (up to its first zero byte) to
// DispatchTextReply.
void HandleAssembly(const std::vector<uint8_t>& assembly);

// Statistics replies to the statistics parser, bit-allocation replies to the bit parser, the
// keep-alive answer ("not found") marks the tester alive and ready; anything else is dropped.
void DispatchTextReply(const std::string& text);

// Decides, once per cycle, what the keep-alive thread does; kept apart from the thread so the
// 60-second rule is tested with plain numbers.
class CKeepAliveRule {
  public:
    struct Action {
        bool disconnect = false;
        bool queueLine = false;
    };
    explicit CKeepAliveRule(int64_t nowSeconds) : m_clock(nowSeconds) {}
    void Alive(int64_t nowSeconds) { m_clock = nowSeconds; }
    // One cycle at `nowSeconds` with the link `connected`.
    Action Cycle(int64_t nowSeconds, bool connected);
    int64_t Clock() const { return m_clock; }

  private:
    int64_t m_clock;  // whole seconds of the last sign of life
};

int ReceiveThreadProc(CWorkerThread& self);
int SendThreadProc(CWorkerThread& self);
int KeepAliveThreadProc(CWorkerThread& self);

// Starts the receive and send threads and registers them with the link manager; false when
// either could not be started (then neither is left running).
bool StartLinkThreads();
// The second half of connecting: OpenPort with the receive thread, SetConnected on success, and
// WM_LINK_STOP to both threads on failure.
bool OpenLinkPort(const std::string& portName);
// Starts the keep-alive thread and registers it.
bool StartKeepAliveThread();

}  // namespace xdsl
