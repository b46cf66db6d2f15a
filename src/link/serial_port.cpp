#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/wipe.h"
#include "platform/message_box.h"
#include "platform/own_terminal.h"
#include "platform/port_list.h"
#include "platform/port_open_error.h"
#include "platform/program_title.h"
#include "platform/worker_thread.h"

namespace xdsl {
namespace {

constexpr char kEventChar = 'q';
constexpr size_t kReadChunk = 4096;  // a pseudo-terminal never hands out more than 4095 bytes per read

// Line settings as the settings text names them.
struct LineSettings {
    speed_t speed = B0;
    tcflag_t parityFlags = 0;  // PARENB, PARODD
    tcflag_t sizeFlag = CS8;
    bool twoStopBits = false;
};

std::optional<speed_t> SpeedOfBaud(int baud) {
    static constexpr struct {
        int baud;
        speed_t speed;
    } kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
                   {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
                   {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
                   {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
                   {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

// Takes "key=<int>" from the front of `text`, followed by a blank or the end.
bool TakeNumber(std::string_view& text, std::string_view key, int& value) {
    if (!text.starts_with(key)) {
        return false;
    }
    const char* first = text.data() + key.size();
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || (end != last && *end != ' ')) {
        return false;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()) + (end != last ? 1 : 0));
    return true;
}

// Parses "baud=%d parity=%c data=%d stop=%d"; nothing when a field is missing or unsupported.
std::optional<LineSettings> ParseSettingsText(std::string_view text) {
    int baud = 0;
    int data = 0;
    int stop = 0;
    if (!TakeNumber(text, "baud=", baud) || !text.starts_with("parity=") || text.size() < 8) {
        return std::nullopt;
    }
    char parity = text[7];
    text.remove_prefix(8);
    if (!text.starts_with(' ')) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if (!TakeNumber(text, "data=", data) || !TakeNumber(text, "stop=", stop) || !text.empty()) {
        return std::nullopt;
    }
    LineSettings settings;
    auto speed = SpeedOfBaud(baud);
    if (!speed) {
        return std::nullopt;
    }
    settings.speed = *speed;
    switch (parity) {
        case 'N':
        case 'n':
            break;
        case 'E':
        case 'e':
            settings.parityFlags = PARENB;
            break;
        case 'O':
        case 'o':
            settings.parityFlags = PARENB | PARODD;
            break;
        default:
            return std::nullopt;
    }
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (data < 5 || data > 8 || (stop != 1 && stop != 2)) {
        return std::nullopt;
    }
    settings.sizeFlag = kSizes[data - 5];
    settings.twoStopBits = stop == 2;
    return settings;
}

// A failure to report once the port lock is released.
struct PendingError {
    std::optional<CSerialPort::Failure> failure;
    int error = 0;
};

}  // namespace

bool ApplySettingsText(std::string_view text, termios& tio) {
    auto settings = ParseSettingsText(text);
    if (!settings) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= settings->sizeFlag | settings->parityFlags | CLOCAL | CREAD;
    if (settings->twoStopBits) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, settings->speed);
    cfsetospeed(&tio, settings->speed);
    return true;
}

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    SignalShutdown();
    if (m_monitor.joinable()) {
        m_monitor.join();  // the monitor looks at shutdown first, and its error-box wait ends on it
    }
    CloseDevice();
    WipeBytes(m_writeBuffer);  // a block that was never written
}

bool CSerialPort::Open(ThreadId owner, const std::string& portName, int baud, char parity, int dataBits, int stopBits,
                       uint32_t eventMask, size_t writeBufferSize) {
    if (!m_shutdown.Valid() || !m_writeRequest.Valid()) {
        return false;
    }
    m_owner = owner;
    m_ownerQueue = FindThreadQueue(owner);
    m_eventMask = eventMask;
    m_portNumber = PortNumberFromName(portName);
    m_portName = portName;
    m_lineSettings = LineSettingsText(baud, parity, dataBits, stopBits);

    PendingError pending;
    {
        std::lock_guard lock(m_portLock);
        if (m_fd >= 0) {
            return false;  // a port object is opened once
        }
        m_writeBuffer.assign(writeBufferSize, 0);
        char settings[96];
        std::snprintf(settings, sizeof settings, "baud=%d parity=%c data=%d stop=%d", baud, parity, dataBits, stopBits);
        m_settingsText = settings;

        int fd = open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // Not a terminal, the program's own terminal, or held by another program: fail without a message,
        // keeping errno for the caller. A holder that took no lock is found among the processes' descriptors
        // (EBUSY, as is the own terminal). The looks and the lock come before TIOCEXCL so that a failed
        // attempt leaves the holder's device untouched.
        bool held = false;
        struct stat info {};
        if (!isatty(fd) || (held = fstat(fd, &info) == 0 && IsOwnTerminal(info.st_rdev)) ||
            (held = !FindPortHolders(portName, "/proc", getpid()).empty()) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ioctl(fd, TIOCEXCL) != 0) {
            int error = held ? EBUSY : errno;
            close(fd);
            errno = error;
            return false;
        }
        m_fd = fd;

        // Time-outs: reads are driven by poll; writes keep m_writeTimeoutMs. The event mask is kept as given.
        termios tio{};
        if (tcgetattr(m_fd, &tio) != 0) {
            pending = {Failure::kReadSettings, errno};
        } else {
            m_savedSettings = tio;  // put back on close
            m_eventChar = kEventChar;
            if (!ApplySettingsText(m_settingsText, tio)) {
                pending = {Failure::kSetSettings, EINVAL};
            } else {
                int rts = TIOCM_RTS;
                if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
                    pending = {Failure::kSetSettings, errno};
                } else if (ioctl(m_fd, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
                    // A device without modem lines (a pseudo-terminal) refuses RTS; that is no error.
                    pending = {Failure::kSetSettings, errno};
                }
            }
        }
        tcflush(m_fd, TCIOFLUSH);
    }
    // Shown after the port lock is released, so that no thread waiting for the lock waits for the user.
    if (pending.failure) {
        ReportErrorCode(*pending.failure, pending.error);
    }
    return true;
}

bool CSerialPort::StartMonitor() {
    if (m_monitor.joinable()) {
        return false;
    }
    try {
        m_monitor = std::thread([this] { MonitorThreadProc(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CSerialPort::Write(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) {
        return false;
    }
    {
        std::lock_guard lock(m_portLock);
        if (m_fd < 0 || m_lost || length > m_writeBuffer.size()) {
            return false;
        }
        std::memcpy(m_writeBuffer.data(), data, length);
        m_writeCount = length;
    }
    m_writeRequest.Signal();
    return true;
}

void CSerialPort::SignalShutdown() {
    m_shutdown.Signal();
}

void CSerialPort::ReportErrorCode(Failure failure, int error) {
    ShowErrorBoxAndWait(ComposeErrorText(failure, error, m_portName, m_lineSettings), kAppName, m_shutdown.Fd());
}

std::string CSerialPort::ComposeErrorText(Failure failure, int error, const std::string& portName,
                                          const std::string& lineSettings) {
    char buffer[256];
    const std::string reason = " (" + std::string(strerror_r(error, buffer, sizeof buffer)) + ").";
    switch (failure) {
        case Failure::kReadSettings:
            return "Cannot read the line settings of " + portName + reason;
        case Failure::kSetSettings:
            return "Cannot set " + lineSettings + " on " + portName + reason;
        case Failure::kWaitForData:
            return "Waiting for data from " + portName + " failed" + reason;
        case Failure::kLost:
            return "The connection to the tester on " + portName + " was lost" + reason +
                   "\nCheck the cable and the tester, then choose Connect again.";
        case Failure::kWrite:
            break;
    }
    return "Writing to the tester on " + portName + " failed" + reason;
}

std::string CSerialPort::LineSettingsText(int baud, char parity, int dataBits, int stopBits) {
    std::string parityText;
    switch (parity) {
        case 'N':
        case 'n':
            parityText = "no parity";
            break;
        case 'E':
        case 'e':
            parityText = "even parity";
            break;
        case 'O':
        case 'o':
            parityText = "odd parity";
            break;
        default:
            parityText = std::string("parity ") + parity;
    }
    return std::to_string(baud) + " baud, " + std::to_string(dataBits) + " data bits, " + parityText + ", " +
           std::to_string(stopBits) + (stopBits == 1 ? " stop bit" : " stop bits");
}

void CSerialPort::MonitorThreadProc() {
    if (m_fd >= 0) {
        std::lock_guard lock(m_portLock);
        tcflush(m_fd, TCIOFLUSH);
    }
    // Alive once the start purge is over: a byte that arrives from now on is delivered.
    m_monitorAlive = true;
    while (MonitorPass()) {
    }
}

bool CSerialPort::MonitorPass() {
    // While paused the device is still watched for a hang-up (poll reports it without asking).
    pollfd fds[4] = {{m_shutdown.Fd(), POLLIN, 0},
                     {m_fd, static_cast<short>(m_paused ? 0 : POLLIN), 0},
                     {m_writeRequest.Fd(), POLLIN, 0},
                     {m_paused && m_ownerQueue ? m_ownerQueue->RoomFd() : -1, POLLIN, 0}};
    if (poll(fds, 4, -1) < 0) {
        if (errno == EINTR) {
            return true;
        }
        HandleDeviceLost(Failure::kWaitForData, errno, false);  // the wait itself is broken: stop, do not spin
        return false;
    }
    if (fds[0].revents & POLLIN) {
        CloseDevice();
        m_monitorAlive = false;
        return false;
    }
    // A hung-up device reports POLLIN with POLLHUP for ever and reads 0: look at the hang-up first.
    if (fds[1].revents & (POLLHUP | POLLERR)) {
        HandleDeviceLost(Failure::kLost, EIO, true);
        return false;
    }
    int error = 0;
    if ((fds[1].revents & POLLIN) && ReadAll(true, error) == ReadResult::kGone) {
        HandleDeviceLost(Failure::kLost, error, true);
        return false;
    }
    if (fds[2].revents & POLLIN) {
        // Everything that arrived before the write is delivered, cap or not; the purge takes only later bytes.
        if (ReadAll(false, error) == ReadResult::kGone) {
            HandleDeviceLost(Failure::kLost, error, true);
            return false;
        }
        PerformWrite();
    }
    if (fds[1].revents & POLLIN || fds[2].revents & POLLIN || fds[3].revents & POLLIN) {
        UpdatePause();
    }
    return true;
}

void CSerialPort::UpdatePause() {
    // Paused: stays so until no more than the low mark wait. Reading: pauses over the high mark.
    if (m_ownerQueue && (m_paused || m_ownerQueue->Waiting() > kQueueHighMark)) {
        m_paused = m_ownerQueue->ArmRoomSignal(kQueueLowMark);
    }
}

CSerialPort::ReadResult CSerialPort::ReadWaiting(int& error) {
    uint8_t buffer[kReadChunk];
    ssize_t n;
    {
        std::lock_guard lock(m_portLock);
        n = read(m_fd, buffer, sizeof buffer);
        error = n < 0 ? errno : 0;
    }
    if (n == 0) {
        error = EIO;  // end of file on a terminal: the other side has gone
        return ReadResult::kGone;
    }
    if (n < 0) {
        return error == EAGAIN || error == EINTR ? ReadResult::kNothing : ReadResult::kGone;
    }
    if (m_ownerQueue) {
        m_ownerQueue->PostBytes(WM_LINK_RXCHAR, std::span<const uint8_t>(buffer, static_cast<size_t>(n)), m_portNumber);
    }
    return ReadResult::kData;
}

CSerialPort::ReadResult CSerialPort::ReadAll(bool capped, int& error) {
    while (true) {
        if (capped && m_ownerQueue && m_ownerQueue->Waiting() > kQueueHighMark) {
            return ReadResult::kData;
        }
        ReadResult result = ReadWaiting(error);
        if (result != ReadResult::kData) {
            return result == ReadResult::kGone ? result : ReadResult::kNothing;
        }
    }
}

void CSerialPort::HandleDeviceLost(Failure failure, int error, bool drain) {
    {
        std::lock_guard lock(m_portLock);
        m_lost = true;
    }
    if (drain) {
        int readError = 0;
        if (ReadAll(false, readError) == ReadResult::kGone && readError != EIO) {
            error = readError;  // a more telling reason than the hang-up itself
        }
    }
    CloseDevice();
    // After the last byte, so the owner has seen everything the device delivered, and before the
    // box, so the link drops to idle while the box is still up.
    if (m_ownerQueue) {
        m_ownerQueue->Post(Message{WM_LINK_LOST, static_cast<uintptr_t>(error), m_portNumber});
    }
    // A running upload names the loss in its own box, with what the file holds.
    if (!CLinkManager::Instance()->LossShownByDataWindow()) {
        ReportErrorCode(failure, error);
    }
    m_monitorAlive = false;
}

void CSerialPort::PerformWrite() {
    m_writeRequest.Reset();
    int error;
    {
        std::lock_guard lock(m_portLock);
        if (m_fd < 0) {
            WipeBytes(m_writeBuffer);
            return;
        }
        // A write starts a new exchange: both queues are purged, the input not yet read and any
        // output of an earlier block that the driver has not sent yet.
        tcflush(m_fd, TCIOFLUSH);
        error = WriteBufferLocked();
        // The block may hold the settings password: it is not kept once written (or given up).
        WipeBytes(std::span<uint8_t>(m_writeBuffer.data(), std::min(m_writeCount, m_writeBuffer.size())));
        if (error == EIO) {
            // A device that has just gone: the hang-up path of the monitor loop reports it once.
            pollfd p{m_fd, 0, 0};
            if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) {
                error = 0;
            }
        }
    }
    if (error != 0) {
        ReportErrorCode(Failure::kWrite, error);
    }
}

int CSerialPort::WriteBufferLocked() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_writeTimeoutMs);
    size_t done = 0;
    while (done < m_writeCount) {
        ssize_t n = write(m_fd, m_writeBuffer.data() + done, m_writeCount - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return errno;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ETIMEDOUT;
        }
        // Waits for room in the device; shutdown abandons the block at once.
        pollfd fds[2] = {{m_shutdown.Fd(), POLLIN, 0}, {m_fd, POLLOUT, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) > 0 && (fds[0].revents & POLLIN)) {
            return 0;
        }
    }
    return 0;
}

void CSerialPort::CloseDevice() {
    std::lock_guard lock(m_portLock);
    if (m_fd >= 0) {
        // The device is left as it was found: open to others, with its own settings. Either call may
        // fail on a device that has gone; there is nothing left to restore then.
        ioctl(m_fd, TIOCNXCL);
        if (m_savedSettings) {
            tcsetattr(m_fd, TCSANOW, &*m_savedSettings);
        }
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace xdsl
