#include "link/send_thread.h"

#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/link_messages.h"

namespace xdsl {

int SendThreadProc(CWorkerThread& self) {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return -1;
    }
    IClock& clock = LinkClock();
    while (true) {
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

}  // namespace xdsl
