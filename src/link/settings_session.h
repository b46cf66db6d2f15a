// The settings view's logic, without windows: the form's held values, the pending frame and the
// state of timer 1. It asks the tester for its settings at every tick of timer 1 until they
// arrive, applies the answer, and turns a Set into the write frame. Shared by the settings view
// and the command-line tool.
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

namespace xdsl {

// Owned by the settings view (or the tool), used on the UI thread only. The owner runs timer 1:
// it calls Open once and starts a timer of kRequestPeriod, calls OnTimer at each tick, OnFrame
// for each frame routed to its window, and stops its timer once TimerRunning() is false; Set
// when the user presses Set. Nothing is queued while the tester is not ready, and a full send
// queue refuses the frame: both are silent, and the next tick of a running timer 1 tries again.
// The pending frame, which may hold the password, is wiped when it is replaced or discarded and
// when the session ends.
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

    CSettingsSession() = default;
    ~CSettingsSession();
    CSettingsSession(const CSettingsSession&) = delete;
    CSettingsSession& operator=(const CSettingsSession&) = delete;

    // Opening: the read request becomes the pending frame, timer 1 runs (the owner's first tick,
    // and so the first request, comes one period later) and the values are those of a fresh form.
    void Open();
    // A tick of timer 1: while it runs, queues the pending frame if the tester is ready. True when
    // a frame was queued.
    bool OnTimer();
    // A received frame (its bytes are only read during the call). Only settings answers (type 3,
    // byte 3 equal to 1) count: 90 bytes or more are applied, as far as the frame reaches.
    FrameResult OnFrame(const uint8_t* frame, size_t length);
    // Set with the values read from the form: they become the held values, then the checks of
    // CheckSettings; on success the write frame becomes the pending frame, queued at once while
    // the tester is ready, and the caller opens the handshake dialog whether or not it was.
    SetResult Set(const SettingsValues& values);
    // The held values change without a Set: a radio button was clicked, or the owner tells what
    // its LAN ping control holds before a frame is applied (a frame that leaves the address as it
    // was then leaves the control's).
    void Hold(const SettingsValues& values) { m_values = values; }

    const SettingsValues& Values() const { return m_values; }
    // The last applied frame held a whole LAN address (the owner shows it even when it equals
    // what its control held).
    bool AddressApplied() const { return m_addressApplied; }
    State GetState() const { return m_state; }
    bool TimerRunning() const { return m_timerRunning; }
    // The frame timer 1 sends; empty when none is pending.
    std::span<const uint8_t> PendingFrame() const { return {m_pending.data(), m_pendingLength}; }
    int FramesQueued() const { return m_framesQueued; }

  private:
    void SetPending(std::span<const uint8_t> frame);
    void DiscardPending();
    bool QueuePending();

    SettingsValues m_values;
    std::array<uint8_t, kSettingsWriteLength> m_pending{};
    size_t m_pendingLength = 0;
    State m_state = Waiting;
    bool m_timerRunning = false;
    bool m_addressApplied = false;
    int m_framesQueued = 0;
};

}  // namespace xdsl
