/*
 * Keeps one frame pending at a time, the read request after Open or the write frame after a Set
 * that passes its checks, and offers it to the link's send queue. OnTimer repeats whichever frame
 * is pending, so a write also goes out again at each tick while the timer runs. OnFrame ends the
 * repeats, but only applied settings empty the pending buffer.
 */
#include "link/settings_session.h"

#include <algorithm>

#include "link/link_manager.h"
#include "link/wipe.h"

namespace xdsl {
namespace {

constexpr uint8_t kSettingsRead = 1;

}  // namespace

CSettingsSession::~CSettingsSession() {
    WipeBytes(m_pending);
}

void CSettingsSession::Open() {
    SetPending(BuildSettingsReadRequest());
    m_timerRunning = true;
    m_values = SettingsValues{};
    m_state = Waiting;
}

bool CSettingsSession::OnTimer() {
    return m_timerRunning && QueuePending();
}

CSettingsSession::FrameResult CSettingsSession::OnFrame(const uint8_t* frame, size_t length) {
    if (frame == nullptr || length < 4 || frame[2] != FrameSettings || frame[3] != kSettingsRead) {
        return Ignored;
    }
    if (length == kRequestLength) {
        // A tester may answer a write with an 11-byte frame: the repeats end, the frame stays.
        m_timerRunning = false;
        m_state = Shown;
        return TimerStopped;
    }
    // Any other length below 90 and a refused LAN text leave the timer as it was, so a running one
    // keeps sending.
    if (length < kSettingsApplyLength || !ApplySettingsFrame({frame, length}, m_values, &m_addressApplied)) {
        return Ignored;
    }
    m_timerRunning = false;
    DiscardPending();
    m_state = Shown;
    return Applied;
}

CSettingsSession::SetResult CSettingsSession::Set(const SettingsValues& values) {
    // Held as the view holds them after a Set: user name and password trimmed.
    std::string userName(TrimSettingsText(values.userName));
    std::string password(TrimSettingsText(values.password));
    m_values = values;
    m_values.userName = std::move(userName);
    m_values.password = std::move(password);
    SetResult result;
    result.message = CheckSettings(m_values);
    // The new values stay held, while the pending frame, timer and state remain as before the Set.
    if (result.message) {
        return result;
    }
    auto record = EncodeSettingsRecord(m_values);
    auto frame = BuildSettingsWrite(record);
    SetPending(frame);
    // The session has its own copy by now, so both locals that carry the password are cleared.
    WipeBytes(record);
    WipeBytes(frame);
    m_state = Written;
    result.queued = QueuePending();
    return result;
}

void CSettingsSession::SetPending(std::span<const uint8_t> frame) {
    // Clears the whole buffer first, since a shorter frame would otherwise leave the tail of a
    // longer write behind it.
    WipeBytes(m_pending);
    m_pendingLength = std::min(frame.size(), m_pending.size());
    std::copy_n(frame.begin(), m_pendingLength, m_pending.begin());
}

void CSettingsSession::DiscardPending() {
    WipeBytes(m_pending);
    m_pendingLength = 0;
}

bool CSettingsSession::QueuePending() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr || !link->IsReady() || m_pendingLength == 0) {
        return false;
    }
    if (!link->QueueSend(m_pending.data(), static_cast<int>(m_pendingLength))) {
        return false;
    }
    ++m_framesQueued;
    return true;
}

}  // namespace xdsl
