// xdsltm-sim: a simulated ADSL line tester on a pseudo-terminal, for testing and demonstrating the program
// without the handheld device.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "device_frame.h"
#include "random_source.h"
#include "sim_options.h"
#include "tester.h"
#include "text_format.h"

namespace {

using xdsltm::sim::SimOptions;
using Clock = std::chrono::steady_clock;

// Zero means keep running; otherwise it holds the number of the signal that asked for the stop. A
// volatile sig_atomic_t is a type that a handler may write while the main loop reads it.
volatile std::sig_atomic_t g_stopSignal = 0;

// Just records the number: logging, closing and removing the link are not allowed in a handler, so
// they wait until Run has left its loop.
void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

// One byte at 115200 baud with 8N1 framing takes 10 bit times.
constexpr auto kByteTime = std::chrono::nanoseconds(86806);
// Paced output goes out in groups of up to four bytes, so the loop wakes about every 347
// microseconds instead of every 87.
constexpr std::size_t kPaceBatch = 4;
constexpr std::size_t kMaxQueued = 1 << 20;
// Time the terminal is left out of the poll after an unexpected read or write error, so that a
// lasting error condition does not turn the loop into a busy spin.
constexpr auto kDeviceErrorBackoff = std::chrono::milliseconds(100);

// Serial side of the simulated tester: owns the pseudo-terminal, the optional link, the log file and the output
// queue, and runs the poll loop that feeds the protocol engine and applies the timed fault options.
class Simulator {
  public:
    // Members are initialised in declaration order, so m_options, m_start and m_log are ready
    // before m_tester receives a callback that uses them. The seed is altered for m_noise so that
    // garbage draws from its own sequence yet repeats with the same seed.
    explicit Simulator(SimOptions options)
        : m_options(std::move(options)),
          m_start(Clock::now()),
          m_tester(m_options.tester, [this](std::string_view entry) { Log(entry); }),
          m_noise(m_options.tester.seed ^ 0x6A5B'A6EULL) {}

    // Also cleans up after an Open that failed halfway: each step checks whether there is anything
    // to undo. After a hangup the device is already closed and CloseDevice does nothing.
    ~Simulator() {
        RemoveLink();
        CloseDevice();
        if (m_log != nullptr) {
            std::fclose(m_log);
        }
    }

    // A copy would close the same descriptors and log twice, and its tester callback would still
    // point at the first object.
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the log, the pseudo-terminal and the link; prints the device path.
    bool Open(std::string& error) {
        if (!m_options.logPath.empty()) {
            m_log = std::fopen(m_options.logPath.c_str(), "w");
            if (m_log == nullptr) {
                error = "cannot open log " + m_options.logPath + ": " + std::strerror(errno);
                return false;
            }
            std::setvbuf(m_log, nullptr, _IOLBF, 0);
        }
        // The device comes first because the link needs m_slavePath.
        if (!OpenDevice(error) || !MakeLink(error)) {
            return false;
        }
        Log("EV START " + m_slavePath);
        // std::endl flushes, so a script reading this output through a pipe gets the path before
        // the loop starts waiting.
        std::cout << m_slavePath << std::endl;
        return true;
    }

    // Each pass handles what is due, works out the nearest deadline, then sleeps until that
    // moment, input or a stop signal. All the work happens on this one thread, so the members need
    // no locking.
    int Run() {
        const auto after = [this](const std::optional<double>& seconds) -> std::optional<Clock::time_point> {
            if (!seconds) {
                return std::nullopt;
            }
            return m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
        };
        const std::optional<Clock::time_point> silentAt = after(m_options.silentAfterSeconds);
        const std::optional<Clock::time_point> hangupAt = after(m_options.hangupAfterSeconds);
        std::optional<Clock::time_point> garbageAt = after(m_options.garbageEverySeconds);
        // The first burst falls one full period after the start, so the period can be taken back
        // from that deadline.
        const Clock::duration garbagePeriod = garbageAt ? *garbageAt - m_start : Clock::duration::zero();
        m_silent = m_options.silent;

        // Starts from the current mask, in which the stop signals are blocked, and opens just
        // those three. ppoll swaps this mask in for the duration of the wait.
        sigset_t waitMask;
        sigprocmask(SIG_SETMASK, nullptr, &waitMask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigdelset(&waitMask, signal);
        }

        while (g_stopSignal == 0) {
            const auto now = Clock::now();
            if (hangupAt && now >= *hangupAt) {
                Log("EV HANGUP");
                CloseDevice();
                return 0;
            }
            // Replies already queued still go out; ReadInput drops the later ones.
            if (silentAt && now >= *silentAt && !m_silent) {
                m_silent = true;
                Log("EV SILENT from now on");
            }
            // The deadline moves on from its own old value, not from now, so lateness does not add
            // up: with a period of 5 s, a burst handled at 5.02 s is still followed by one due at
            // 10 s.
            if (garbageAt && now >= *garbageAt) {
                QueueGarbage();
                *garbageAt += garbagePeriod;
            }
            // Must run before the wake time is worked out, because it starts or ends the pacing
            // that NextPacedWrite relies on.
            WriteDue(now);

            std::optional<Clock::time_point> wake;
            const auto consider = [&wake](const std::optional<Clock::time_point>& at) {
                if (at && (!wake || *at < *wake)) {
                    wake = at;
                }
            };
            // Once silence has begun its deadline lies in the past; keeping it would make every
            // timeout zero.
            consider(silentAt && !m_silent ? silentAt : std::nullopt);
            consider(hangupAt);
            consider(garbageAt);
            consider(NextPacedWrite());
            const bool deviceResting = m_resumeAt && now < *m_resumeAt;
            consider(deviceResting ? m_resumeAt : std::nullopt);

            pollfd pfd{};
            // poll skips a negative descriptor, so during a rest the call is a plain sleep.
            pfd.fd = deviceResting ? -1 : m_master;
            // POLLOUT is requested only after a write found the terminal full. A terminal with
            // room is always writable and would end every wait at once.
            pfd.events = static_cast<short>(POLLIN | (m_waitWritable ? POLLOUT : 0));
            timespec timeout{};
            if (wake) {
                // A deadline may already have passed, and ppoll rejects a negative timeout. The
                // nanosecond part must stay below one second, so 1,500,000,000 ns becomes 1 s and
                // 500,000,000 ns.
                const auto left = std::max(Clock::duration::zero(), *wake - now);
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
                timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            }
            const int ready = ppoll(&pfd, 1, wake ? &timeout : nullptr, &waitMask);
            if (ready < 0) {
                continue;  // interrupted by a signal; the loop condition decides
            }
            if ((pfd.revents & POLLOUT) != 0) {
                m_waitWritable = false;
            }
            // Hangup and error conditions also go through read, whose errno then decides whether
            // to rest.
            if ((pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ReadInput();
            }
        }
        Log(xdsltm::sim::Format("EV STOP signal %d", static_cast<int>(g_stopSignal)));
        return 0;
    }

  private:
    // On failure the descriptors opened so far stay in the members for the destructor to close.
    // The slave side can be opened only after grantpt and unlockpt.
    bool OpenDevice(std::string& error) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        char name[256] = {};
        if (ptsname_r(m_master, name, sizeof name) != 0) {
            error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        m_slavePath = name;
        // Held open for the whole run, so the device never hangs up when the program closes and reopens it.
        m_slave = open(name, O_RDWR | O_NOCTTY);
        termios settings{};
        if (m_slave < 0 || tcgetattr(m_slave, &settings) != 0) {
            error = "cannot open " + m_slavePath + ": " + std::strerror(errno);
            return false;
        }
        // Raw mode passes every byte unchanged and turns echo off; with echo, the simulator's own
        // replies would come back to it as input.
        cfmakeraw(&settings);
        cfsetispeed(&settings, B115200);
        cfsetospeed(&settings, B115200);
        // WriteDue depends on the non-blocking master: a full terminal must give EAGAIN instead of
        // stalling the timed events.
        if (tcsetattr(m_slave, TCSANOW, &settings) != 0 ||
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
            error = "cannot set up " + m_slavePath + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool MakeLink(std::string& error) {
        const std::string& path = m_options.linkPath;
        if (path.empty()) {
            return true;
        }
        struct stat info {};
        // lstat looks at the link itself, so a dangling link left by an earlier run is found and
        // replaced, while a regular file or directory is refused.
        if (lstat(path.c_str(), &info) == 0) {
            if (!S_ISLNK(info.st_mode)) {
                error = path + " exists and is not a symbolic link";
                return false;
            }
            unlink(path.c_str());
        }
        if (symlink(m_slavePath.c_str(), path.c_str()) != 0) {
            error = "cannot make link " + path + ": " + std::strerror(errno);
            return false;
        }
        // Set only after success, so RemoveLink leaves alone a path this run did not create.
        m_linkMade = true;
        return true;
    }

    // Removes the link only while it still points at this run's device.
    void RemoveLink() {
        if (!m_linkMade) {
            return;
        }
        char target[256] = {};
        // readlink adds no terminating zero and returns -1 on failure, hence the explicit length
        // and the check that it is positive.
        const ssize_t length = readlink(m_options.linkPath.c_str(), target, sizeof target - 1);
        if (length > 0 && m_slavePath == std::string(target, static_cast<std::size_t>(length))) {
            unlink(m_options.linkPath.c_str());
        }
        m_linkMade = false;
    }

    void CloseDevice() {
        if (m_master >= 0) {
            close(m_master);
            m_master = -1;
        }
        if (m_slave >= 0) {
            close(m_slave);
            m_slave = -1;
        }
    }

    // Takes at most 4096 bytes per call; anything left makes the next ppoll return at once.
    void ReadInput() {
        std::uint8_t buffer[4096];
        const ssize_t count = read(m_master, buffer, sizeof buffer);
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            // No side of the terminal open (cannot happen while the own slave end is held): rest a little.
            m_resumeAt = Clock::now() + kDeviceErrorBackoff;
            return;
        }
        if (count <= 0) {
            return;
        }
        // The tester consumes input even when silent, so its state moves on as if the replies had
        // been sent.
        for (const auto& reply : m_tester.Consume({buffer, static_cast<std::size_t>(count)})) {
            if (m_silent) {
                Log(xdsltm::sim::Format("EV SILENT dropped %zu bytes", reply.bytes.size()));
                continue;
            }
            const bool frame = reply.kind == xdsltm::sim::Reply::Kind::kFrame;
            Log(frame ? "TX FRAME " + xdsltm::sim::LoggedFrame(reply.bytes)
                      : "TX TEXT " + xdsltm::sim::EscapeText(std::string_view(
                                         reinterpret_cast<const char*>(reply.bytes.data()), reply.bytes.size())));
            Queue(reply.bytes);
        }
    }

    // Noise bursts in turn: bytes without an end mark (they run into the next reply), bytes closed by an end
    // mark (a stray reply), and a short junk frame of at most 10 bytes (too short for any frame the program uses).
    void QueueGarbage() {
        std::vector<std::uint8_t> burst;
        const int kind = m_garbageBursts++ % 3;
        // For the junk frame this counts only the bytes between start and end mark: at most 1 + 8
        // + 1 = 10 in total.
        const int length = kind == 2 ? m_noise.Between(1, 8) : m_noise.Between(8, 48);
        if (kind == 2) {
            burst.push_back(xdsltm::sim::kFrameStart);
        }
        while (burst.size() < static_cast<std::size_t>(length) + (kind == 2 ? 1 : 0)) {
            const std::uint8_t byte = m_noise.Byte();
            // An end mark drawn by chance is discarded and drawn again, otherwise it would split
            // the burst early.
            if (byte != xdsltm::sim::kEndMark) {
                burst.push_back(byte);
            }
        }
        if (kind != 0) {
            burst.push_back(xdsltm::sim::kEndMark);
        }
        Log("TX GARBAGE " + xdsltm::sim::HexBytes(burst));
        Queue(burst);
    }

    // Takes a block whole or not at all, so an overflow does not leave half a reply in the queue.
    void Queue(const std::vector<std::uint8_t>& bytes) {
        if (m_out.size() + bytes.size() > kMaxQueued) {
            Log(xdsltm::sim::Format("EV OVERFLOW dropped %zu bytes, nobody reads the device", bytes.size()));
            return;
        }
        m_out.append(bytes.begin(), bytes.end());
    }

    // Byte i of a run, counted from zero, is due i byte times after its start. With 4 bytes sent
    // and 10 waiting, the next batch ends at byte 7, so the wake comes 607,642 ns after the start,
    // when WriteDue finds 8 due and sends 4.
    std::optional<Clock::time_point> NextPacedWrite() const {
        if (!m_options.pace || m_out.empty() || !m_paceStart) {
            return std::nullopt;
        }
        const std::size_t batch = std::min(kPaceBatch, m_out.size());
        return *m_paceStart + kByteTime * static_cast<long>(m_paceSent + batch - 1);
    }

    void WriteDue(Clock::time_point now) {
        if (m_out.empty() || m_master < 0 || m_waitWritable) {
            return;
        }
        std::size_t allowed = m_out.size();
        if (m_options.pace) {
            if (!m_paceStart) {
                m_paceStart = now;
                m_paceSent = 0;
            }
            // The added one makes the first byte due immediately. After 300 microseconds, 3 byte
            // times have passed and 4 bytes are due; with 1 already sent, 3 may go.
            const auto due = static_cast<std::size_t>((now - *m_paceStart) / kByteTime) + 1;
            // The comparison guards the unsigned subtraction, which would otherwise wrap to a huge
            // allowance.
            allowed = std::min(allowed, due > m_paceSent ? due - m_paceSent : 0);
        }
        if (allowed == 0) {
            return;
        }
        const ssize_t written = write(m_master, m_out.data(), allowed);
        if (written < 0) {
            // A failed write removes nothing from the queue, so the same bytes are tried again
            // later. EINTR needs no mark or rest.
            if (errno == EAGAIN) {
                m_waitWritable = true;
            } else if (errno != EINTR) {
                m_resumeAt = now + kDeviceErrorBackoff;
            }
            return;
        }
        // write may accept fewer bytes than offered; the remainder stays at the front.
        m_out.erase(0, static_cast<std::size_t>(written));
        m_paceSent += static_cast<std::size_t>(written);
        if (m_out.empty()) {
            m_paceStart.reset();  // an idle line earns no credit for the next reply
        }
    }

    void Log(std::string_view entry) {
        if (m_log == nullptr) {
            return;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start).count();
        // The precision limits the print to the view's length, since a string_view need not end in
        // a zero byte.
        std::fprintf(m_log, "%lld %.*s\n", static_cast<long long>(micros), static_cast<int>(entry.size()),
                     entry.data());
    }

    SimOptions m_options;
    // Common zero point for the timed options and the log's microsecond stamps, on a clock that
    // changes to the system time do not move.
    Clock::time_point m_start;
    std::FILE* m_log = nullptr;
    xdsltm::sim::Tester m_tester;
    xdsltm::sim::RandomSource m_noise;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    bool m_linkMade = false;
    bool m_silent = false;
    bool m_waitWritable = false;
    // Not cleared when the rest ends; comparing it with the current time is enough.
    std::optional<Clock::time_point> m_resumeAt;
    std::string m_out;
    std::optional<Clock::time_point> m_paceStart;
    // Bytes written since m_paceStart; restarts at zero with each paced run.
    std::size_t m_paceSent = 0;
    int m_garbageBursts = 0;
};

void InstallSignalHandlers() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stopSignals, signal);
    }
    // Blocked except while waiting in ppoll, so a signal can never slip in between a check and the wait.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // If the reader of standard output has gone, printing the path then fails as an ordinary
    // stream error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    // A returned status ends the program at once; no value means options are ready to use.
    if (const auto status = xdsltm::sim::ParseCommandLine(argc, argv, options)) {
        return *status;
    }
    std::string error;
    // Comes before the simulator exists, so a stop signal arriving during Open stays pending until
    // the first wait, and the link is still removed.
    InstallSignalHandlers();
    Simulator simulator(std::move(options));
    if (!simulator.Open(error)) {
        std::cerr << "xdsltm-sim: " << error << "\n";
        return 1;
    }
    return simulator.Run();
}
