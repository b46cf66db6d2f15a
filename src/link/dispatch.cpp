#include "link/dispatch.h"

#include "link/bits_parser.h"
#include "link/link_clock.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/stats_parser.h"

namespace xdsl {

void DispatchTextReply(const std::string& text) {
    if (text.find("adsl info --stats") != std::string::npos) {
        ParseStatsReply(text);
    } else if (text.find("adsl info --Bits") != std::string::npos) {
        ParseBitsReply(text);
    } else if (text.find("not found") != std::string::npos) {
        if (CLinkManager* link = CLinkManager::Instance()) {
            // The time of arrival rides along, so the silence is counted from now, not from
            // whenever the keep-alive thread next looks at its queue.
            PostThreadMessage(link->GetKeepAliveThread(), WM_LINK_ALIVE, 0,
                              static_cast<intptr_t>(LinkClock().Now().count()));
            link->MarkReady();
        }
    }
}

}  // namespace xdsl
