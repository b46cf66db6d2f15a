#include "link/receive_thread.h"

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/reply_assembly.h"

namespace xdsl {

int ReceiveThreadProc(CWorkerThread& self) {
    CReplyAssembler assembler;
    while (true) {
        Message msg = self.Queue().Get();
        if (msg.message == WM_LINK_RXCHAR) {
            if (auto reply = assembler.Feed(static_cast<uint8_t>(msg.wParam))) {
                HandleAssembly(*reply);
            }
        } else if (msg.message == WM_LINK_STOP) {
            return 0;
        } else if (msg.message == WM_LINK_LOST) {
            // Every byte the device delivered came before this message and was handled above.
            if (CLinkManager* link = CLinkManager::Instance()) {
                link->DeviceLost(self.Id());
            }
        }
    }
}

}  // namespace xdsl
