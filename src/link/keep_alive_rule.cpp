#include "link/keep_alive_rule.h"

namespace xdsl {

CKeepAliveRule::Action CKeepAliveRule::Cycle(std::chrono::milliseconds now, bool connected) {
    Action action;
    if (now - m_clock > kSilenceLimit) {
        m_clock = now;
        action.disconnect = connected;
        connected = false;  // the disconnect clears the flag, so no line is queued in the same cycle
    }
    action.queueLine = connected;
    return action;
}

}  // namespace xdsl
