// The settings view's logic, without windows: the form's values, the pending frame and timer 1.
// It asks the tester for its settings every 3000 ms until they arrive, applies the answer, and
// turns a Set into the write frame. Shared by the settings view and the command-line tool.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/frame.h"
#include "link/settings_record.h"
#include "platform/clock.h"

namespace xdsl {

// Owned by the settings view (or the tool), used on the UI thread only. The owner calls Open
// once, Poll from a timer (every 100 ms or so; timer 1 runs on the injected clock), OnFrame for
// each WM_LINK_DATA carrying a frame, and Set when the user presses Set. Nothing is queued while
// the tester is not ready, and a full send queue refuses the frame: both are silent, and the
// next tick of a running timer 1 tries again. The pending frame, which may hold the password, is
// wiped when it is replaced or discarded and when the session ends.
class CSettingsSession {
  public:
    enum State {
        Waiting,  // opened; the read request is pending and timer 1 runs
        Shown,    // the tester's settings were applied, or an 11-byte settings frame came
        Written,  // a Set passed its checks; the write frame is pending
    };

    enum FrameResult {
        Ignored,       // not a settings answer, a length that means nothing, or a LAN text refused
        TimerStopped,  // an 11-byte settings frame: timer 1 stopped, the pending frame kept
        Applied,       // the settings were applied (show Values()); timer 1 stopped, nothing pending
    };

    struct SetResult {
        std::optional<std::string> message;  // the check that failed; nothing was sent or changed
        bool queued = false;                 // the write frame was queued at once (tester ready)
    };

    static constexpr std::chrono::milliseconds kRequestPeriod{3000};

    explicit CSettingsSession(IClock& clock);
    ~CSettingsSession();
    CSettingsSession(const CSettingsSession&) = delete;
    CSettingsSession& operator=(const CSettingsSession&) = delete;

    // Opening: the read request becomes the pending frame, timer 1 starts (its first tick, and
    // the first request, 3000 ms from now) and the values are those of a fresh form.
    void Open();
    // Fires timer 1 when due (once, however late): queues the pending frame while the tester is
    // ready. True when a frame was queued.
    bool Poll();
    // A received frame (its bytes are only read during the call). Only settings answers (type 3,
    // byte 3 equal to 1) count: 90 bytes or more are applied, as far as the frame reaches.
    FrameResult OnFrame(const uint8_t* frame, size_t length);
    // Set with the values read from the form: they become the held values, then the checks of
    // CheckSettings; on success the write frame becomes the pending frame, queued at once while
    // the tester is ready, and the caller opens the handshake dialog whether or not it was.
    SetResult Set(const SettingsValues& values);

    const SettingsValues& Values() const { return m_values; }
    State GetState() const { return m_state; }
    bool TimerRunning() const { return m_timerRunning; }
    // The frame timer 1 sends; empty when none is pending.
    std::span<const uint8_t> PendingFrame() const { return {m_pending.data(), m_pendingLength}; }
    int FramesQueued() const { return m_framesQueued; }

  private:
    void SetPending(std::span<const uint8_t> frame);
    void DiscardPending();
    bool QueuePending();

    IClock& m_clock;
    SettingsValues m_values;
    std::array<uint8_t, kSettingsWriteLength> m_pending{};
    size_t m_pendingLength = 0;
    State m_state = Waiting;
    bool m_timerRunning = false;
    std::chrono::milliseconds m_nextTick{0};
    int m_framesQueued = 0;
};

}  // namespace xdsl
