// The process-wide link object shared by the windows and the link threads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_events.h"
#include "link/link_messages.h"
#include "link/send_queue.h"
#include "link/serial_port.h"
#include "link/stats_keys.h"
#include "platform/message.h"
#include "platform/worker_thread.h"

namespace xdsl {

namespace test {
struct LinkStateSeam;
}

struct StatsValues {
    std::array<std::string, kStatsKeys.size()> values;
    uint64_t generation = 0;
};

// The value map and its change number as one reading took them, under one lock: the old set or
// the new one, never a mix of two refreshes.
struct LinkValues {
    std::map<std::string, std::string> map;
    uint64_t generation = 0;

    // The value of `key`; empty when the set has none.
    std::string Get(const std::string& key) const;
};

// Holds the link state (connected, tester ready), the serial port, the send queue, the value map
// and bit table that the reply parsers fill, the view type of the next child frame, and the
// handles by which threads reach windows and each other. Created on first use by Instance and
// kept until the process ends. Any thread may call it; see the comment beside each lock.
class CLinkManager {
  public:
    // The port's write buffer: the longest block QueueSend takes.
    static constexpr int kWriteBufferSize = 512;

    static CLinkManager* Instance();

    bool IsConnected() const { return m_connected; }
    bool IsReady() const { return m_ready; }
    void SetViewType(int viewType) { m_viewType = viewType; }
    int GetViewType() const { return m_viewType; }

    // The receive and send threads of the current connection, and the keep-alive thread. A new
    // registration replaces the old one; the replaced thread has been told to stop and is joined
    // once it has ended.
    void SetReceiveThread(std::shared_ptr<CWorkerThread> thread);
    void SetSendThread(std::shared_ptr<CWorkerThread> thread);
    void SetKeepAliveThread(std::shared_ptr<CWorkerThread> thread);
    ThreadId GetReceiveThread() const { return m_receiveThreadId; }
    ThreadId GetSendThread() const { return m_sendThreadId; }
    ThreadId GetKeepAliveThread() const { return m_keepAliveThreadId; }

    void SetDataWindow(WindowHandle window) { m_dataWindow = window; }
    WindowHandle GetDataWindow() const { return m_dataWindow; }
    void SetHandshakeWindow(WindowHandle window) { m_handshakeWindow = window; }
    WindowHandle GetHandshakeWindow() const { return m_handshakeWindow; }

    // Opens the port for the given receive thread: 115200 baud, N, 8, 1, 512-byte write buffer.
    // Fails, changing nothing, when a port is open already or the device cannot be opened.
    bool OpenPort(ThreadId receiveThread, const std::string& portName);
    bool IsPortOpen();
    // The end of connecting: sets the connected flag, under the link lock, only while the port
    // opened before is still there; false when its device was lost in between.
    bool MarkConnected();
    // Sets the ready flag, under the link lock, only while connected, so that an answer handled
    // during a Disconnect cannot leave an idle link marked ready.
    void MarkReady();
    // The receive thread `owner` saw its port's device go: ends the connection whether or not it
    // was marked connected yet (stops both threads, clears both flags, closes the port), then tells
    // the data window the link was lost, with `error`, the system's error number of the loss. A loss
    // reported for an older connection's port changes nothing.
    void DeviceLost(ThreadId owner, int error);
    // Set while the data window tells the user itself about a lost device (an upload running): the
    // serial port's monitor then shows no box of its own. Any thread.
    void SetLossShownByDataWindow(bool shown) { m_lossShownByDataWindow = shown; }
    bool LossShownByDataWindow() const { return m_lossShownByDataWindow; }
    // The system's error number of the last failed device open (EIO when the device was lost
    // before the connected mark, 0 when the cause was another), for the second line of "Bad serial port".
    int LastOpenError() const { return m_lastOpenError; }
    // Stops the receive and send threads, clears both flags and closes the port; nothing when not
    // connected. Safe from several threads at once: the second call finds the link idle.
    void Disconnect();

    // Push onto the send queue; fails for missing data, a length of 0 or less, or a block longer
    // than the write buffer, which could never be sent.
    bool QueueSend(const uint8_t* data, int length);
    void ClearSendQueue();
    size_t SendQueueCount();
    // One step of the send thread: when connected, hands the oldest block to the port and removes
    // it; a block the port refuses (its device has gone) stays at the head.
    void SendNext();

    // Called after the link has changed state (connected, ready, idle), on the thread that changed
    // it and without the link lock, so that a loop that waits can look again; nullptr removes it.
    // The data window hears of each change too, as a LinkStateChange posted after this call.
    // Setting or removing it waits for a call in progress.
    void SetStateListener(std::function<void()> listener);

    void SetValue(const std::string& key, const std::string& value);
    // A copy of the whole map and its change number taken under one lock; every reader of the
    // values uses it, so that a refresh arriving between two keys cannot mix two sets.
    LinkValues GetValues();
    // The values of the 24 statistics keys, in the order of kStatsKeys (an absent key gives an
    // empty text), and the change number, under the same lock: what a view shows at each refresh,
    // without a copy of the rest of the map.
    StatsValues GetStatsValues();
    void ClearValues();
    // Replaces the whole map in one step, so that a reader sees either the old set or the new one;
    // returns the map's new change number.
    uint64_t ReplaceValues(std::map<std::string, std::string> values);
    // Counts the changes of the map: a statistics refresh that left it alone (a line in training)
    // has the same number as the one before. Any thread.
    uint64_t ValuesGeneration() const { return m_valuesGeneration.load(); }

    void AppendBit(uint16_t value);
    // A copy of the whole table taken under one lock, so a reader never mixes two refills.
    std::vector<uint16_t> GetBits();
    void ClearBits();
    // Replaces the whole table in one step.
    void ReplaceBits(std::vector<uint16_t> bits);

    // Tells every worker this manager knows to stop and joins them within `timeout` each; called
    // once at program exit.
    void StopAllThreads(std::chrono::milliseconds timeout);

  private:
    // Test builds only (tests/support/link_state_seam.h): sets the two flags without a port.
    friend struct test::LinkStateSeam;

    CLinkManager() = default;
    void Retire(std::shared_ptr<CWorkerThread> thread);
    // With the link lock held: stops the threads, clears the flags, closes the port.
    void DropConnectionLocked();
    // Tells the state listener, then the data window (`change`).
    void NotifyStateChanged(LinkStateChange change);

    // Single machine words, written and read without the lock.
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_viewType{ViewNone};
    std::atomic<WindowHandle> m_dataWindow{0};
    std::atomic<WindowHandle> m_handshakeWindow{0};
    std::atomic<ThreadId> m_receiveThreadId{0};
    std::atomic<ThreadId> m_sendThreadId{0};
    std::atomic<ThreadId> m_keepAliveThreadId{0};
    std::atomic<int> m_lastOpenError{0};
    std::atomic<bool> m_lossShownByDataWindow{false};

    // The link lock: guards the send queue and the port object. Disconnect waits for the monitor
    // thread under it; the monitor thread never takes it, so that wait always ends.
    std::mutex m_linkLock;
    CSendQueue m_sendQueue;
    std::unique_ptr<CSerialPort> m_port;

    std::mutex m_valuesLock;  // guards m_values; each map operation runs under it
    std::map<std::string, std::string> m_values;
    // Bumped under m_valuesLock by every change of m_values; read without it.
    std::atomic<uint64_t> m_valuesGeneration{0};
    std::mutex m_bitsLock;  // guards m_bits
    std::vector<uint16_t> m_bits;

    std::mutex m_listenerLock;  // guards m_listener and is held while it runs
    std::function<void()> m_listener;

    std::mutex m_threadsLock;  // guards the thread objects below (not their ids)
    std::shared_ptr<CWorkerThread> m_receiveThread;
    std::shared_ptr<CWorkerThread> m_sendThread;
    std::shared_ptr<CWorkerThread> m_keepAliveThread;
    std::vector<std::shared_ptr<CWorkerThread>> m_retired;  // told to stop, not yet joined
};

}  // namespace xdsl
