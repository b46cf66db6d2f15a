// The one way around the link's own path to its connected and ready flags, for test builds only.
// The program sets them through MarkConnected, MarkReady and the drops, which need an open port
// and a tester's answer; a test of what a window or a parser does in a given state sets them here
// instead, as they are, without an open port and without telling the state listener.
#pragma once

#include "link/link_manager.h"

namespace xdsl::test {

struct LinkStateSeam {
    static void SetConnected(int connected) { CLinkManager::Instance()->m_connected = connected; }
    static void SetReady(int ready) { CLinkManager::Instance()->m_ready = ready; }
};

inline void SetLinkConnected(int connected) {
    LinkStateSeam::SetConnected(connected);
}
inline void SetLinkReady(int ready) {
    LinkStateSeam::SetReady(ready);
}

}  // namespace xdsl::test
