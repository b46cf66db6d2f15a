#include "link/handshake.h"

#include <algorithm>

#include "link/keep_alive_thread.h"
#include "link/link_manager.h"

namespace xdsl {

CHandshake::CHandshake(IClock& clock) : m_clock(clock) {}

void CHandshake::Start() {
    m_request.fill(0);
    auto request = BuildHandshakeRequest();
    std::copy(request.begin(), request.end(), m_request.begin());
    m_start = m_clock.Now();
    // The first request goes out at the first poll, the others every period after it.
    m_nextRequest = m_start;
    m_text = kInitText;
    m_state = Waiting;
    m_requests = 0;
}

CHandshake::State CHandshake::Poll() {
    if (m_state != Waiting) {
        return m_state;
    }
    CLinkManager* link = CLinkManager::Instance();
    auto now = m_clock.Now();
    // Timer 1 fires once per elapsed period, as a window timer would, but never catches up with
    // a burst: a late poll sends one request.
    if (now >= m_nextRequest) {
        while (m_nextRequest <= now) {
            m_nextRequest += kRequestPeriod;
        }
        if (link && link->IsConnected()) {
            link->QueueSend(m_request.data(), static_cast<int>(kRequestLength));
            ++m_requests;
        }
    }
    if (now - m_start >= kTimeout) {
        if (link && link->IsConnected()) {
            link->Disconnect();
        }
        m_text = kFailedText;
        m_state = TimedOut;
    }
    return m_state;
}

bool CHandshake::OnFrame(const uint8_t* frame, size_t length) {
    if (m_state != Waiting || frame == nullptr || length < kRequestLength) {
        return false;
    }
    if (frame[1] != kFrameFixed || frame[2] != FrameHandshake || frame[3] != 1) {
        return false;
    }
    if (frame[6] != 0) {
        return false;  // the tester is not ready yet; keep asking
    }
    CLinkManager* link = CLinkManager::Instance();
    if (link && link->IsConnected()) {
        std::string line = KeepAliveLine();
        for (int i = 0; i < kKeepAliveLines; ++i) {
            link->QueueSend(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
        }
    }
    m_state = Done;
    return true;
}

}  // namespace xdsl
