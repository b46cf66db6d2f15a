// One serial device, opened by name, with its own monitor thread that does all device I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <vector>

#include "platform/event_fd.h"
#include "platform/message.h"
#include "platform/thread_queue.h"

namespace xdsl {

// Sets `tio` to raw mode (no echo, no translation, no flow control, CLOCAL | CREAD) with the line
// settings of a text "baud=%d parity=%c data=%d stop=%d"; false, leaving `tio` as it was, when the
// text is malformed or names a rate, parity (N, E, O), data bits (5-8) or stop bits (1, 2) the
// system cannot apply.
bool ApplySettingsText(std::string_view text, termios& tio);

// Created and destroyed by the link manager, one object per connection. `Open` runs on the
// caller's thread; afterwards the monitor thread issues every device operation: it posts each
// received byte as WM_LINK_RXCHAR (wParam the byte, lParam the port number) to the owner thread,
// in order, and writes the block that `Write` (send thread) left in the write buffer. Before a
// write's purge it reads everything the device holds, so only bytes that arrive later are purged.
// It stops reading while more than kQueueHighMark messages wait in the owner's queue and resumes
// once no more than kQueueLowMark do, so a flood slows the sender down instead of filling memory;
// the cap loses no byte. Failed system calls after the open are shown in a box with the program's
// caption (standard error without a UI), in the words of ComposeErrorText; the monitor thread waits for the box to
// close or for shutdown. A device that hangs up is reported once: the monitor closes it, posts WM_LINK_LOST to the
// owner after the last byte and only then shows the box, so the link is idle while it is up.
class CSerialPort {
  public:
    // Comm events of the event mask (kept as a field; on Linux received bytes are the only event).
    static constexpr uint32_t kEventRxChar = 0x0001;
    static constexpr uint32_t kEventRxFlag = 0x0002;
    // Messages waiting in the owner's queue at which the monitor stops and resumes reading.
    static constexpr size_t kQueueHighMark = 64 * 1024;
    static constexpr size_t kQueueLowMark = kQueueHighMark / 2;

    CSerialPort();
    // Signals shutdown, waits until the monitor thread has ended, closes the device.
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures the device. Fails, showing nothing, when the name is no serial device, is
    // the program's own terminal (errno EBUSY) or another program holds it; a configuration error is
    // reported and does not make it fail. Closing releases the device for others (TIOCNXCL) and
    // restores the terminal settings it had.
    bool Open(ThreadId owner, const std::string& portName, int baud, char parity, int dataBits, int stopBits,
              uint32_t eventMask, size_t writeBufferSize);
    bool StartMonitor();
    // Copies the block into the write buffer and signals the monitor thread, which writes it
    // shortly afterwards; refuses (false) a block longer than the write buffer, an unopened port
    // and a device that has gone.
    bool Write(const uint8_t* data, size_t length);
    void SignalShutdown();

    // What went wrong after the open, each shown once when it happens.
    enum class Failure {
        kReadSettings,  // the device's line settings could not be read
        kSetSettings,   // the line settings could not be applied
        kWaitForData,   // the wait for input itself failed
        kLost,          // the device went away (hang-up or a failed read)
        kWrite,         // a block could not be written
    };
    // The box text for `failure` with the system's text for `error`: a sentence naming the port
    // (and for kSetSettings `lineSettings`, "115200 baud, 8 data bits, no parity, 1 stop bit"); a
    // lost connection adds a line saying what to do. No line feed at the end.
    static std::string ComposeErrorText(Failure failure, int error, const std::string& portName,
                                        const std::string& lineSettings = {});
    // "115200 baud, 8 data bits, no parity, 1 stop bit" for the arguments of Open.
    static std::string LineSettingsText(int baud, char parity, int dataBits, int stopBits);

    ThreadId Owner() const { return m_owner; }
    int PortNumber() const { return m_portNumber; }
    bool MonitorAlive() const { return m_monitorAlive.load(); }
    // Settings text composed by Open, "baud=115200 parity=N data=8 stop=1" on this link.
    const std::string& SettingsText() const { return m_settingsText; }

  private:
    friend class CSerialPortTestAccess;  // runs monitor passes on a port whose monitor is not running

    enum class ReadResult { kData, kNothing, kGone };

    void MonitorThreadProc();
    // One wait of the monitor and the work it found; false when the monitor is to end.
    bool MonitorPass();
    // Reads one buffer-full of the bytes waiting in the driver and posts them in one batch, each
    // byte its own message; kGone (with `error` set) when the device has gone.
    ReadResult ReadWaiting(int& error);
    // Reads until the device would block; `capped` stops early once the owner's queue is over the
    // high mark. kGone when the device went on the way.
    ReadResult ReadAll(bool capped, int& error);
    // Stops reading while the owner's queue is over the high mark (see the class comment).
    void UpdatePause();
    // Reads what the device still holds after a hang-up, closes it, posts WM_LINK_LOST after the
    // last byte and reports the loss once.
    void HandleDeviceLost(Failure failure, int error, bool drain);
    void PerformWrite();
    // Writes the whole write buffer within the write time-out; 0 or the errno of the failure.
    int WriteBufferLocked();
    void CloseDevice();
    void ReportErrorCode(Failure failure, int error);

    // Guards the device operations, m_fd changes, m_lost, the write buffer and the write count.
    std::mutex m_portLock;
    int m_fd = -1;
    bool m_lost = false;  // the device has gone: Write refuses blocks that could never be written
    std::thread m_monitor;
    std::atomic<bool> m_monitorAlive{false};
    CEventFd m_shutdown;      // first in the wait order: wins over pending input and writes
    CEventFd m_writeRequest;  // signalled by Write
    ThreadId m_owner = 0;
    std::shared_ptr<CThreadQueue> m_ownerQueue;  // resolved once by Open; nullptr drops the bytes
    int m_portNumber = 0;
    std::string m_portName;
    std::string m_lineSettings;  // LineSettingsText of the settings Open applies
    uint32_t m_eventMask = 0;
    char m_eventChar = 0;
    std::string m_settingsText;
    std::optional<termios> m_savedSettings;  // the device's settings before Open, restored on close
    std::vector<uint8_t> m_writeBuffer;
    size_t m_writeCount = 1;
    int m_writeTimeoutMs = 1000;  // the write total constant; reads wait in poll without a time-out
    bool m_paused = false;        // monitor thread only: not reading until the owner's queue has room
};

}  // namespace xdsl
