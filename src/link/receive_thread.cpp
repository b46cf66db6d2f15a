#include "link/receive_thread.h"

#include <algorithm>
#include <optional>

#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/reply_assembly.h"

namespace xdsl {
namespace {

using std::chrono::milliseconds;

// The longest real-time wait between two looks at the link clock, so that a test's clock, which
// moves without waking anyone, is noticed soon.
constexpr milliseconds kClockLook{20};

// The next message, or nothing once none has come for `silence` of the link clock.
std::optional<Message> GetWithin(CThreadQueue& queue, IClock& clock, milliseconds silence) {
    if (auto msg = queue.GetFor(milliseconds(0))) {
        return msg;
    }
    const milliseconds deadline = clock.Now() + silence;
    while (true) {
        const milliseconds left = deadline - clock.Now();
        if (left <= milliseconds(0)) {
            return std::nullopt;
        }
        if (auto msg = queue.GetFor(std::min(left, kClockLook))) {
            return msg;
        }
    }
}

void HandleAll(std::vector<CReplyAssembler::Reply>& replies) {
    for (const auto& reply : replies) {
        HandleAssembly(reply);
    }
    replies.clear();
}

}  // namespace

int ReceiveThreadProc(CWorkerThread& self) {
    CReplyAssembler assembler;
    std::vector<CReplyAssembler::Reply> replies;
    IClock& clock = LinkClock();
    while (true) {
        // Only a frame being counted needs a wake-up without bytes; text waits for its ">".
        std::optional<Message> next =
            assembler.CountingFrame() ? GetWithin(self.Queue(), clock, kFrameSilence) : self.Queue().Get();
        if (!next) {
            assembler.Expire(replies);
            HandleAll(replies);
            continue;
        }
        const Message& msg = *next;
        if (msg.message == WM_LINK_RXCHAR) {
            assembler.Feed(static_cast<uint8_t>(msg.wParam), replies);
            if (!replies.empty()) {
                HandleAll(replies);
            }
        } else if (msg.message == WM_LINK_STOP) {
            return 0;
        } else if (msg.message == WM_LINK_LOST) {
            // Every byte the device delivered came before this message; a frame cut short by the
            // loss is taken by the text rule before the link goes.
            assembler.Expire(replies);
            HandleAll(replies);
            if (CLinkManager* link = CLinkManager::Instance()) {
                link->DeviceLost(self.Id(), static_cast<int>(msg.wParam));
            }
        }
    }
}

}  // namespace xdsl
