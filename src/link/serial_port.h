// One serial device, opened by name, with its own monitor thread that does all device I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <vector>

#include "platform/event_fd.h"
#include "platform/message.h"

namespace xdsl {

// Sets `tio` to raw mode (no echo, no translation, no flow control, CLOCAL | CREAD) with the line
// settings of a text "baud=%d parity=%c data=%d stop=%d"; false, leaving `tio` as it was, when the
// text is malformed or names a rate, parity (N, E, O), data bits (5-8) or stop bits (1, 2) the
// system cannot apply.
bool ApplySettingsText(std::string_view text, termios& tio);

// Created and destroyed by the link manager, one object per connection. `Open` runs on the
// caller's thread; afterwards the monitor thread issues every device operation: it posts each
// received byte as WM_LINK_RXCHAR (wParam the byte, lParam the port number) to the owner thread,
// in order, and writes the block that `Write` (send thread) left in the write buffer. Failed
// system calls after the open are shown in an "Application Error" box (standard error without a
// UI); the monitor thread waits for the box to close or for shutdown. A device that hangs up is
// reported once, the monitor loop ends and the owner thread gets WM_LINK_LOST.
class CSerialPort {
  public:
    // Comm events of the event mask (kept as a field; on Linux received bytes are the only event).
    static constexpr uint32_t kEventRxChar = 0x0001;
    static constexpr uint32_t kEventRxFlag = 0x0002;

    CSerialPort();
    // Signals shutdown, waits until the monitor thread has ended, closes the device.
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures the device. Fails, showing nothing, when the name is no serial device
    // or another program holds it; a configuration error is reported and does not make it fail.
    bool Open(ThreadId owner, const std::string& portName, int baud, char parity, int dataBits, int stopBits,
              uint32_t eventMask, size_t writeBufferSize);
    bool StartMonitor();
    // Copies the block into the write buffer and signals the monitor thread, which writes it
    // shortly afterwards; refuses (false) a block longer than the write buffer or an unopened port.
    bool Write(const uint8_t* data, size_t length);
    void SignalShutdown();
    // Composes "WARNING:  <call> Failed with the following error: \n<reason>\nPort: <n>\n" from the
    // calling thread's errno and shows it (see the class comment).
    void ReportError(const char* failedCall);

    // The text ReportError composes for a failed call and an errno value.
    static std::string ComposeErrorText(const char* failedCall, int error, int portNumber);

    int PortNumber() const { return m_portNumber; }
    bool MonitorAlive() const { return m_monitorAlive.load(); }
    // Settings text composed by Open, "baud=115200 parity=N data=8 stop=1" on this link.
    const std::string& SettingsText() const { return m_settingsText; }

  private:
    friend class CSerialPortTestAccess;  // drives PerformWrite on a port whose monitor is not running

    enum class ReadResult { kData, kNothing, kGone };

    void MonitorThreadProc();
    // Reads one buffer-full of the bytes waiting in the driver and posts them in one batch, each
    // byte its own message; kGone (with `error` set) when the device has gone.
    ReadResult ReadWaiting(int& error);
    // Reads what the device still holds after a hang-up, reports the loss once, closes the device
    // and posts WM_LINK_LOST after the last byte.
    void HandleDeviceLost(const char* failedCall, int error, bool drain);
    void PerformWrite();
    // Writes the whole write buffer within the write time-out; 0 or the errno of the failure.
    int WriteBufferLocked();
    void CloseDevice();
    void ReportErrorCode(const char* failedCall, int error);

    std::mutex m_portLock;  // guards the device operations, m_fd changes, the write buffer and the write count
    int m_fd = -1;
    std::thread m_monitor;
    std::atomic<bool> m_monitorAlive{false};
    CEventFd m_shutdown;      // first in the wait order: wins over pending input and writes
    CEventFd m_writeRequest;  // signalled by Write
    ThreadId m_owner = 0;
    int m_portNumber = 0;
    uint32_t m_eventMask = 0;
    char m_eventChar = 0;
    std::string m_settingsText;
    std::vector<uint8_t> m_writeBuffer;
    size_t m_writeCount = 1;
    int m_writeTimeoutMs = 1000;     // the write total constant; reads wait in poll without a time-out
    std::vector<Message> m_rxBatch;  // monitor thread only: the messages of one read
};

}  // namespace xdsl
