// A registered window that only records what it is sent or posted, for tests of the code that
// reaches windows by handle. A frame message (WM_LINK_DATA with a pointer) is copied inside the
// handler, the only time its bytes are valid.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "link/link_messages.h"
#include "platform/window_registry.h"

namespace xdsl::test {

// Lives on the UI thread of the test: registers on construction, unregisters on destruction; the
// handler and every accessor run on that thread.
class CWindowProbe {
  public:
    struct Received {
        Message msg;
        std::vector<uint8_t> frame;  // the bytes wParam pointed to, empty for a (0, 0) notification
    };

    CWindowProbe() {
        m_handle = CWindowRegistry::Instance().Register([this](const Message& msg) {
            Received received{msg, {}};
            if (msg.message == WM_LINK_DATA && msg.wParam != 0 && msg.lParam > 0) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(msg.wParam);
                received.frame.assign(bytes, bytes + msg.lParam);
            }
            m_received.push_back(std::move(received));
            if (m_onMessage) {
                m_onMessage(msg);
            }
            return intptr_t{0};
        });
    }
    ~CWindowProbe() { CWindowRegistry::Instance().Unregister(m_handle); }
    CWindowProbe(const CWindowProbe&) = delete;
    CWindowProbe& operator=(const CWindowProbe&) = delete;

    WindowHandle Handle() const { return m_handle; }
    const std::vector<Received>& ReceivedMessages() const { return m_received; }
    // How many WM_LINK_DATA (0, 0) notifications came; -1 when any other message came too.
    int NotificationCount() const {
        for (const auto& received : m_received) {
            const Message& msg = received.msg;
            if (msg.message != WM_LINK_DATA || msg.wParam != 0 || msg.lParam != 0) {
                return -1;
            }
        }
        return static_cast<int>(m_received.size());
    }
    // Runs inside the handler, after the message has been recorded.
    void SetOnMessage(std::function<void(const Message&)> onMessage) { m_onMessage = std::move(onMessage); }

  private:
    WindowHandle m_handle = 0;
    std::vector<Received> m_received;
    std::function<void(const Message&)> m_onMessage;
};

}  // namespace xdsl::test
