// A link window that only records the events it hears, for tests of the code that reaches
// windows by handle. A frame's bytes are copied inside the call, the only time they are valid.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "link/link_events.h"

namespace xdsl::test {

// Lives on the UI thread of the test: registers on construction, unregisters on destruction; the
// events and every accessor run on that thread.
class CWindowProbe : private ILinkEvents {
  public:
    enum class Kind { Frame, Statistics, Bits, State };
    struct Received {
        Kind kind = Kind::Frame;
        std::vector<uint8_t> frame;        // a frame's bytes
        const uint8_t* address = nullptr;  // where they were during the call
        uint8_t type = 0;                  // a frame's type and operation
        uint8_t operation = 0;
        uint64_t generation = 0;  // a statistics refresh's change number
        LinkStateChange state;    // a state change
    };

    CWindowProbe() : m_window(static_cast<ILinkEvents&>(*this)) {}

    WindowHandle Handle() const { return m_window.Handle(); }
    const std::vector<Received>& ReceivedMessages() const { return m_received; }
    // How many events of `kind` came.
    int Count(Kind kind) const {
        int count = 0;
        for (const auto& received : m_received) {
            count += received.kind == kind;
        }
        return count;
    }
    // How many refreshes of `kind` came; -1 when a frame or another refresh came too (a state
    // change aside).
    int NotificationCount(Kind kind) const {
        for (const auto& received : m_received) {
            if (received.kind != kind && received.kind != Kind::State) {
                return -1;
            }
        }
        return Count(kind);
    }
    // Runs inside the call, after the event has been recorded.
    void SetOnEvent(std::function<void(const Received&)> onEvent) { m_onEvent = std::move(onEvent); }

  private:
    void OnLinkFrame(const LinkFrame& frame) override {
        Received received;
        received.kind = Kind::Frame;
        received.frame.assign(frame.bytes.begin(), frame.bytes.end());
        received.address = frame.bytes.data();
        received.type = frame.type;
        received.operation = frame.operation;
        Record(std::move(received));
    }
    void OnStatisticsRefresh(uint64_t generation) override {
        Received received;
        received.kind = Kind::Statistics;
        received.generation = generation;
        Record(std::move(received));
    }
    void OnBitsRefresh() override {
        Received received;
        received.kind = Kind::Bits;
        Record(std::move(received));
    }
    void OnLinkStateChange(const LinkStateChange& change) override {
        Received received;
        received.kind = Kind::State;
        received.state = change;
        Record(std::move(received));
    }
    void Record(Received received) {
        m_received.push_back(std::move(received));
        if (m_onEvent) {
            m_onEvent(m_received.back());
        }
    }

    std::vector<Received> m_received;
    std::function<void(const Received&)> m_onEvent;
    CLinkWindow m_window;  // last: registered once the rest is in place
};

}  // namespace xdsl::test
