/*
 * Packs each link event into the two numeric parameters of a window message and unpacks it again
 * on the window's side. The Send, Post and Deliver functions share one builder per event, and
 * Dispatch reverses them, so a change to a builder's layout needs the matching change in Dispatch.
 * CLinkWindow ties the two ends together by registering a handler that passes its messages to
 * Dispatch.
 */
#include "link/link_events.h"

#include "link/link_messages.h"
#include "platform/window_registry.h"

namespace xdsl {
namespace {

// The window message of each event: a frame as its address and length, a statistics refresh
// with its change number, a state change with its state and error number.
Message FrameMessage(std::span<const uint8_t> frame) {
    // Only the address travels, not the bytes, so the buffer must stay alive until the handler
    // returns. That is why a frame is sent or delivered, while the other events may be posted.
    return {WM_LINK_DATA, reinterpret_cast<uintptr_t>(frame.data()), static_cast<intptr_t>(frame.size())};
}

Message StatisticsMessage(uint64_t generation) {
    return {WM_LINK_STATS, static_cast<uintptr_t>(generation), 0};
}

Message BitsMessage() {
    return {WM_LINK_BITS, 0, 0};
}

Message StateMessage(LinkStateChange change) {
    return {WM_LINK_STATE, static_cast<uintptr_t>(change.state), static_cast<intptr_t>(change.error)};
}

void Dispatch(ILinkEvents& events, const Message& msg) {
    switch (msg.message) {
        case WM_LINK_DATA: {
            const auto* bytes = reinterpret_cast<const uint8_t*>(msg.wParam);
            // An empty frame is dropped here, so a handler always gets at least one byte.
            if (bytes == nullptr || msg.lParam <= 0) {
                return;
            }
            LinkFrame frame;
            frame.bytes = std::span<const uint8_t>(bytes, static_cast<size_t>(msg.lParam));
            // A frame too short to hold a field reports 0 for it: 7E 10 02 gives type 2 and
            // operation 0. Handlers that need later bytes must check the size themselves.
            frame.type = frame.bytes.size() > 2 ? frame.bytes[2] : 0;
            frame.operation = frame.bytes.size() > 3 ? frame.bytes[3] : 0;
            events.OnLinkFrame(frame);
            return;
        }
        case WM_LINK_STATS:
            events.OnStatisticsRefresh(static_cast<uint64_t>(msg.wParam));
            return;
        case WM_LINK_BITS:
            events.OnBitsRefresh();
            return;
        case WM_LINK_STATE:
            events.OnLinkStateChange({static_cast<LinkState>(msg.wParam), static_cast<int>(msg.lParam)});
            return;
        default:
            return;
    }
}

}  // namespace

CLinkWindow::CLinkWindow(ILinkEvents& events) {
    // The handler keeps a reference to the events object, not a copy, and its result is 0 for
    // every message.
    m_handle = CWindowRegistry::Instance().Register([&events](const Message& msg) {
        Dispatch(events, msg);
        return intptr_t{0};
    });
}

CLinkWindow::~CLinkWindow() {
    CWindowRegistry::Instance().Unregister(m_handle);
}

void SendLinkFrame(WindowHandle window, std::span<const uint8_t> frame) {
    // The message points into the caller's buffer, which is enough because the send waits for the
    // window.
    const Message msg = FrameMessage(frame);
    SendWindowMessage(window, msg.message, msg.wParam, msg.lParam);
}

bool PostStatisticsRefresh(WindowHandle window, uint64_t generation) {
    const Message msg = StatisticsMessage(generation);
    return PostWindowMessage(window, msg.message, msg.wParam, msg.lParam);
}

bool PostBitsRefresh(WindowHandle window) {
    const Message msg = BitsMessage();
    return PostWindowMessage(window, msg.message, msg.wParam, msg.lParam);
}

bool PostLinkStateChange(WindowHandle window, LinkStateChange change) {
    // State and error number fit in the message itself, so nothing has to outlive this call.
    const Message msg = StateMessage(change);
    return PostWindowMessage(window, msg.message, msg.wParam, msg.lParam);
}

void DeliverLinkFrame(WindowHandle window, std::span<const uint8_t> frame) {
    CWindowRegistry::Instance().Deliver(window, FrameMessage(frame));
}

void DeliverStatisticsRefresh(WindowHandle window, uint64_t generation) {
    CWindowRegistry::Instance().Deliver(window, StatisticsMessage(generation));
}

void DeliverBitsRefresh(WindowHandle window) {
    CWindowRegistry::Instance().Deliver(window, BitsMessage());
}

void DeliverLinkStateChange(WindowHandle window, LinkStateChange change) {
    CWindowRegistry::Instance().Deliver(window, StateMessage(change));
}

}  // namespace xdsl
