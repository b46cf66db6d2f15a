// The main frame's services for views and dialogs tested without a main frame: records the calls.
#pragma once

#include <functional>
#include <utility>

#include "ui/frame_services.h"

namespace xdsl::test {

class CFakeFrameServices final : public IFrameServices {
  public:
    void CloseActiveChild() override { ++m_closedChildren; }
    void RunHandshakeDialog() override {
        ++m_handshakes;
        if (m_onHandshake) {
            m_onHandshake();
        }
    }

    CLiveReference& LiveReference() override { return m_liveReference; }

    int ClosedChildren() const { return m_closedChildren; }
    int Handshakes() const { return m_handshakes; }
    // Runs in place of the modal handshake box.
    void SetOnHandshake(std::function<void()> onHandshake) { m_onHandshake = std::move(onHandshake); }

  private:
    int m_closedChildren = 0;
    int m_handshakes = 0;
    std::function<void()> m_onHandshake;
    CLiveReference m_liveReference;
};

}  // namespace xdsl::test
