/*
 * Drives CSerialPort over a pseudo-terminal pair: the test plays the device on the master side
 * while the port holds the slave side. Received bytes travel from the port's monitor as thread
 * messages to an owner thread, which a test can hold back or slow down, and failures arrive as
 * error boxes on the test thread. Some tests start the monitor; others run a single pass or write
 * themselves, so that the order of input and write is fixed. The rest check how settings text
 * becomes termios fields, what a refused open leaves in errno, and that closing a port restores
 * the device's settings.
 */
#include "link/serial_port.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/link_messages.h"
#include "platform/message_box.h"
#include "platform/plain_ui_loop.h"
#include "platform/port_list.h"
#include "platform/port_open_error.h"
#include "platform/program_title.h"
#include "platform/worker_thread.h"
#include "support/pty_pair.h"
#include "support/terminal_session.h"
#include "support/unprivileged.h"

namespace xdsl {

// Reaches the write path of a port whose monitor thread is not running, so that the test decides
// when input has arrived and when the write starts.
class CSerialPortTestAccess {
  public:
    static int Fd(CSerialPort& port) { return port.m_fd; }
    static void PerformWrite(CSerialPort& port) { port.PerformWrite(); }
    static bool MonitorPass(CSerialPort& port) { return port.MonitorPass(); }
    // Returns a copy, so the result keeps what the buffer held at the call even when a later write
    // wipes the original.
    static std::vector<uint8_t> WriteBuffer(CSerialPort& port) { return port.m_writeBuffer; }
};

namespace {

using namespace std::chrono_literals;

// WaitForCount and WaitUntil return as soon as their condition holds, so the full five seconds
// pass only when a test is failing.
constexpr auto kDeadline = 5s;
constexpr uint32_t kEventMask = CSerialPort::kEventRxChar | CSerialPort::kEventRxFlag;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The port's owner thread: records every message it gets until WM_LINK_STOP. A held owner takes
// nothing from its queue until Release.
class CRecordingOwner {
  public:
    explicit CRecordingOwner(bool held = false)
        : m_held(held), m_worker(CWorkerThread::Start([this](CWorkerThread& self) { return Run(self); })) {}
    // Release has to come first: a held thread waits on the condition variable and would not get
    // to its queue to find the stop message. The join then gives Run time to return before the
    // mutex and the message list are destroyed.
    ~CRecordingOwner() {
        Release();
        PostThreadMessage(Id(), WM_LINK_STOP, 0, 0);
        m_worker->Join(kDeadline);
    }
    // May be called more than once, as happens when a test releases the owner and the destructor
    // does so again; the second call changes nothing.
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_cv.notify_all();
    }

    ThreadId Id() const { return m_worker->Id(); }

    // The copy is made under the lock because Run may append to the vector, and so move its
    // storage, while the test is still looking at the result.
    std::vector<Message> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    // Counts messages of every kind, fillers and WM_LINK_LOST included, and is content with more
    // than `count`. A test that needs an exact number has to check the size afterwards.
    bool WaitForCount(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_messages.size() >= count; });
    }

  private:
    int Run(CWorkerThread& self) {
        {
            // While held, the thread leaves its queue alone, so posted messages pile up there and
            // a test can put the owner over the port's cap. The predicate also covers a Release
            // that came before this wait began.
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_held; });
        }
        while (true) {
            Message msg = self.Queue().Get();
            if (msg.message == WM_LINK_STOP) {
                return 0;
            }
            {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(msg);
            }
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;  // guards m_messages and m_held
    std::condition_variable m_cv;
    std::vector<Message> m_messages;
    bool m_held;
    std::shared_ptr<CWorkerThread> m_worker;  // last: starts after the members it uses exist
};

// The received bytes of WM_LINK_RXCHAR messages, each checked for the port number.
std::vector<uint8_t> ReceivedBytes(const std::vector<Message>& messages, int portNumber) {
    std::vector<uint8_t> bytes;
    for (const Message& msg : messages) {
        // Other kinds are skipped, so a list that ends in WM_LINK_LOST still yields just the
        // bytes. A wrong port number fails the test but does not stop the collection.
        if (msg.message == WM_LINK_RXCHAR) {
            EXPECT_EQ(msg.lParam, portNumber);
            bytes.push_back(static_cast<uint8_t>(msg.wParam));
        }
    }
    return bytes;
}

// Tests the condition before the clock, so one that already holds returns without sleeping. It
// blocks the calling thread, which makes it fit for conditions that another thread brings about;
// waits for an error box go through m_ui.RunUntil instead, which keeps the UI loop running.
bool WaitUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Error boxes shown on the test thread, which acts as the UI thread.
class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_pty
        // without checking it again.
        ASSERT_TRUE(m_pty.Valid());
        SetErrorBoxHandler([this](const std::string& text, const std::string& caption) {
            EXPECT_EQ(caption, kAppName);
            m_boxes.push_back(text);
        });
    }
    // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { SetErrorBoxHandler(nullptr); }

    // `writeBufferSize` is also the limit for a single Write: with 16, a block of 16 bytes is
    // accepted and one of 17 refused. Tests that look at no messages leave the owner at 0.
    bool OpenPty(CSerialPort& port, ThreadId owner = 0, size_t writeBufferSize = 512) {
        return port.Open(owner, m_pty.SlavePath(), 115200, 'N', 8, 1, kEventMask, writeBufferSize);
    }
    bool StartAndWaitAlive(CSerialPort& port) {
        return port.StartMonitor() && WaitUntil([&] { return port.MonitorAlive(); });
    }

    CPtyPair m_pty;
    CPlainUiLoop m_ui;
    std::vector<std::string> m_boxes;  // UI thread only
};

TEST_F(SerialPortTest, BytesTravelBothWays_InOrderWithThePortNumber) {
    // Declared before the port, so that the port is destroyed first and its monitor has ended
    // before the owner it posts to goes away.
    CRecordingOwner owner;
    CSerialPort port;
    ASSERT_TRUE(OpenPty(port, owner.Id()));
    ASSERT_TRUE(StartAndWaitAlive(port));
    int portNumber = PortNumberFromName(m_pty.SlavePath());
    EXPECT_EQ(port.PortNumber(), portNumber);

    // Three bytes arriving together give three messages, in order.
    ASSERT_TRUE(m_pty.WriteMaster({0x7E, 0x10, 0x3E}));
    ASSERT_TRUE(owner.WaitForCount(3));
    std::vector<Message> messages = owner.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(ReceivedBytes(messages, portNumber), (std::vector<uint8_t>{0x7E, 0x10, 0x3E}));

    const std::vector<uint8_t> command = Bytes("adsl info --stats\r\n");
    ASSERT_TRUE(port.Write(command.data(), command.size()));
    EXPECT_EQ(m_pty.ReadMaster(command.size(), kDeadline), command);

    // Every byte value passes unchanged: the line is raw.
    std::vector<uint8_t> all(256);
    // The values 0 to 255 include bytes that a cooked terminal would act on instead of passing,
    // such as 0x03 (interrupt), 0x0D (turned into 0x0A) and 0x11 and 0x13 (flow control).
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(m_pty.WriteMaster(all));
    // The owner counts from its start, so the three earlier messages are included: 3 + 256 = 259.
    // The slice below cuts those three off again.
    ASSERT_TRUE(owner.WaitForCount(3 + all.size()));
    messages = owner.Messages();
    EXPECT_EQ(ReceivedBytes({messages.begin() + 3, messages.end()}, portNumber), all);
    ASSERT_TRUE(port.Write(all.data(), all.size()));
    EXPECT_EQ(m_pty.ReadMaster(all.size(), kDeadline), all);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SerialPortTest, WriteStart_DiscardsInputThatWasNotReadYet) {
    CSerialPort port;
    ASSERT_TRUE(OpenPty(port));
    int fd = CSerialPortTestAccess::Fd(port);
    ASSERT_TRUE(m_pty.WriteMaster(Bytes("abc")));
    // No monitor runs here, so nothing else takes the bytes. The poll makes sure they have reached
    // the port's input before the write starts; bytes still on their way would arrive after the
    // purge and make the result a matter of timing.
    pollfd readable{fd, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1) << "the bytes never reached the port";

    ASSERT_TRUE(port.Write(Bytes("x").data(), 1));
    CSerialPortTestAccess::PerformWrite(port);

    EXPECT_EQ(m_pty.ReadMaster(1, kDeadline), Bytes("x"));
    // Starts at -1 so that the 0 expected below can only have come from the ioctl.
    int waiting = -1;
    ASSERT_EQ(ioctl(fd, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(poll(&readable, 1, 0), 0);
}

// A settings write carries the password: the write buffer keeps none of a block once it is written.
TEST_F(SerialPortTest, WrittenBlockIsWipedFromTheWriteBuffer) {
    CSerialPort port;
    ASSERT_TRUE(OpenPty(port));
    const std::vector<uint8_t> block = Bytes("user=tech01 password=S3cret!");
    // Without a monitor, Write just stores the block and leaves the request pending, which lets
    // the test look at the buffer both before and after the actual write.
    ASSERT_TRUE(port.Write(block.data(), block.size()));
    ASSERT_NE(CSerialPortTestAccess::WriteBuffer(port), std::vector<uint8_t>(512, 0));  // held until written
    CSerialPortTestAccess::PerformWrite(port);
    EXPECT_EQ(m_pty.ReadMaster(block.size(), kDeadline), block);
    // The comparison covers all 512 bytes of the buffer, not just the 28 that the block took up.
    EXPECT_EQ(CSerialPortTestAccess::WriteBuffer(port), std::vector<uint8_t>(512, 0));
}

// A sequence without short period, so that a lost, doubled or swapped block shows.
uint8_t PatternByte(size_t i) {
    // A plain counter would repeat every 256 bytes and hide the loss of a whole 256-byte block.
    // Mixing in the higher bytes makes equal offsets differ: i = 0x0102 gives 0x02 ^ 0x01 = 0x03,
    // while i = 0x0202 gives 0x02 ^ 0x02 = 0x00.
    return static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
}

std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = PatternByte(i);
    }
    return bytes;
}

TEST_F(SerialPortTest, MonitorHeldUpWhileBytesAndAWriteWait_DeliversEveryByteBeforeThePurge) {
    // More than one read's worth waits; in the second case the owner's queue is over the cap too.
    for (size_t filler : {size_t{0}, CSerialPort::kQueueHighMark + 1}) {
        SCOPED_TRACE(filler);
        // Held, so that the fillers are still waiting in its queue when the monitor pass looks at
        // how full it is.
        CRecordingOwner owner(true);
        CSerialPort port;
        ASSERT_TRUE(OpenPty(port, owner.Id()));
        std::vector<Message> queued(filler, Message{WM_USER, 0, 0});
        // Posted before the pass, so the fillers come ahead of the reply and can be cut off by
        // their number when the messages are compared.
        ASSERT_TRUE(PostThreadMessages(owner.Id(), queued));
        // With reads of 4096 bytes, the amount the flood test allows for, a pass that read only
        // once would leave 6000 - 4096 = 1904 bytes for the purge to throw away.
        const std::vector<uint8_t> reply = Pattern(6000);
        ASSERT_TRUE(m_pty.WriteMaster(reply));
        pollfd readable{CSerialPortTestAccess::Fd(port), POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 5000), 1);
        ASSERT_TRUE(port.Write(Bytes("x").data(), 1));

        // The monitor's next pass finds both the input and the write request.
        ASSERT_TRUE(CSerialPortTestAccess::MonitorPass(port));
        // Getting the x shows that this same pass also did the write, purge included. A byte of
        // the reply that was still unread at that moment would now be missing from the owner's
        // messages.
        EXPECT_EQ(m_pty.ReadMaster(1, kDeadline), Bytes("x"));
        owner.Release();
        ASSERT_TRUE(owner.WaitForCount(filler + reply.size()));
        std::vector<Message> messages = owner.Messages();
        EXPECT_EQ(ReceivedBytes({messages.begin() + static_cast<ptrdiff_t>(filler), messages.end()}, port.PortNumber()),
                  reply);
    }
}

// An owner slower than the device: it takes each message with some work and notes how many wait.
class CSlowOwner {
  public:
    explicit CSlowOwner(size_t expected) : m_expected(expected) {
        // Started in the constructor body, when the expected count and both atomics are set,
        // because Run uses them from its first round.
        m_worker = CWorkerThread::Start([this](CWorkerThread& self) { return Run(self); });
    }
    ThreadId Id() const { return m_worker->Id(); }
    bool Join() { return m_worker->Join(std::chrono::seconds(60)); }
    bool InOrder() const { return m_inOrder; }
    size_t MostWaiting() const { return m_mostWaiting; }

  private:
    // Returns after exactly m_expected messages or at the first wrong one. A byte lost in the
    // middle shows as a mismatch at its index; one lost at the end leaves Get waiting, and Join
    // then reports the time-out.
    int Run(CWorkerThread& self) {
        for (size_t i = 0; i < m_expected; ++i) {
            // The queue is sampled and the delay added once per 4096 messages. For the flood of
            // 8388608 bytes that makes 2048 samples and 2048 * 150 us, about 0.3 s of extra work.
            if (i % 4096 == 0) {
                m_mostWaiting = std::max(m_mostWaiting.load(), self.Queue().Waiting());
                // Spins instead of sleeping, since a sleep this short can overrun by a large and
                // varying amount.
                auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            Message msg = self.Queue().Get();
            if (msg.message != WM_LINK_RXCHAR || msg.wParam != PatternByte(i)) {
                m_inOrder = false;
                return 1;
            }
        }
        return 0;
    }

    size_t m_expected;
    std::atomic<bool> m_inOrder{true};
    std::atomic<size_t> m_mostWaiting{0};
    std::shared_ptr<CWorkerThread> m_worker;
};

TEST_F(SerialPortTest, FloodFasterThanTheOwner_WaitingMessagesStayBoundedAndNoByteIsLost) {
    constexpr size_t kFlood = 8u << 20;
    CSlowOwner owner(kFlood);
    CSerialPort port;
    ASSERT_TRUE(OpenPty(port, owner.Id()));
    ASSERT_TRUE(StartAndWaitAlive(port));
    const std::vector<uint8_t> flood = Pattern(kFlood);
    // Blocking writes: the flood comes as fast as the pseudo-terminal takes it.
    int flags = fcntl(m_pty.MasterFd(), F_GETFL);
    ASSERT_EQ(fcntl(m_pty.MasterFd(), F_SETFL, flags & ~O_NONBLOCK), 0);
    std::thread writer([&] {
        for (size_t done = 0; done < flood.size();) {
            ssize_t n = write(m_pty.MasterFd(), flood.data() + done, flood.size() - done);
            // An interrupted write is tried again from the same offset, because `done` grows only
            // by what was written. After another error the flood stays short, and the owner's Join
            // fails for want of messages.
            if (n < 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
    });
    ASSERT_TRUE(owner.Join());
    writer.join();
    fcntl(m_pty.MasterFd(), F_SETFL, flags);
    EXPECT_TRUE(owner.InOrder());
    // The monitor stops reading over the high mark, at most one read past it.
    EXPECT_LE(owner.MostWaiting(), CSerialPort::kQueueHighMark + 4096);
    EXPECT_GT(owner.MostWaiting(), CSerialPort::kQueueLowMark) << "the owner was never behind: no cap tested";
}

TEST_F(SerialPortTest, ShutdownAndWriteRequestTogether_MonitorEndsWithoutWriting) {
    {
        CSerialPort port;
        ASSERT_TRUE(OpenPty(port));
        // Both requests are pending before the monitor starts, so its first look finds them
        // together and the outcome does not depend on which came first.
        ASSERT_TRUE(port.Write(Bytes("x").data(), 1));
        port.SignalShutdown();
        ASSERT_TRUE(port.StartMonitor());
    }  // joins the monitor
    // A marker written on the same line after the monitor ended comes first: the block was never written.
    ASSERT_EQ(write(m_pty.SlaveFd(), "M", 1), 1);
    // A block that had been written after all would stand before the marker, and the read would
    // give "xM".
    EXPECT_EQ(m_pty.ReadMasterUntil('M', kDeadline), Bytes("M"));
}

TEST_F(SerialPortTest, HangUp_ReportedOnceAndLostPostedAfterTheLastByte) {
    CRecordingOwner owner;
    CSerialPort port;
    ASSERT_TRUE(OpenPty(port, owner.Id()));
    ASSERT_TRUE(StartAndWaitAlive(port));
    int portNumber = port.PortNumber();
    ASSERT_TRUE(m_pty.WriteMaster(Bytes("ok>")));
    ASSERT_TRUE(owner.WaitForCount(3));  // unread bytes would go with the hang-up

    m_pty.CloseMaster();
    // The box reaches the test thread through the UI loop, so the wait has to run that loop. The
    // count of 4 is the three received bytes and the WM_LINK_LOST behind them.
    ASSERT_TRUE(m_ui.RunUntil([&] { return owner.Count() == 4 && !port.MonitorAlive(); }, kDeadline, 5ms));
    // Nothing more comes: no repeated box, no spinning monitor.
    m_ui.RunFor(300ms);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], CSerialPort::ComposeErrorText(CSerialPort::Failure::kLost, EIO, m_pty.SlavePath()));
    std::vector<Message> messages = owner.Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(ReceivedBytes(messages, portNumber), Bytes("ok>"));
    EXPECT_EQ(messages.back().message, WM_LINK_LOST);
    EXPECT_EQ(messages.back().lParam, portNumber);
    EXPECT_FALSE(port.Write(Bytes("x").data(), 1)) << "the lost device is closed";
}

TEST_F(SerialPortTest, WriteTheDeviceCannotTake_ReportsWriteFileOnTimeOut) {
    // The master reads nothing, so a megabyte fills the line and the write time-out passes.
    constexpr size_t kBlock = 1 << 20;
    CSerialPort port;
    // Write refuses a block larger than the port's buffer, so the buffer is opened at the size of
    // the block.
    ASSERT_TRUE(OpenPty(port, 0, kBlock));
    ASSERT_TRUE(StartAndWaitAlive(port));
    std::vector<uint8_t> block(kBlock, 'z');
    // Succeeds although the device takes nothing: Write only hands the block to the monitor, and
    // the time-out shows up later as a box.
    ASSERT_TRUE(port.Write(block.data(), block.size()));

    ASSERT_TRUE(m_ui.RunUntil([&] { return !m_boxes.empty(); }, kDeadline));
    EXPECT_EQ(m_boxes[0],
              "Writing to the tester on " + m_pty.SlavePath() + " failed (" + std::strerror(ETIMEDOUT) + ").");
    // Unlike a hang-up, a write that timed out does not end the monitor.
    EXPECT_TRUE(port.MonitorAlive());
}

TEST_F(SerialPortTest, Write_RefusesEmptyOversizedAndUnopened) {
    CSerialPort unopened;
    EXPECT_FALSE(unopened.Write(Bytes("x").data(), 1));

    CSerialPort port;
    ASSERT_TRUE(OpenPty(port, 0, 16));
    ASSERT_TRUE(StartAndWaitAlive(port));
    std::vector<uint8_t> block(17, 'b');
    EXPECT_FALSE(port.Write(block.data(), 17));
    EXPECT_FALSE(port.Write(block.data(), 0));
    ASSERT_TRUE(port.Write(block.data(), 16));
    EXPECT_EQ(m_pty.ReadMaster(16, kDeadline), std::vector<uint8_t>(16, 'b'));
}

TEST(SerialPortErrorTextTest, NamesWhatFailedThePortAndTheReason) {
    using Failure = CSerialPort::Failure;
    const std::string line = CSerialPort::LineSettingsText(115200, 'N', 8, 1);
    EXPECT_EQ(line, "115200 baud, 8 data bits, no parity, 1 stop bit");
    // The lower-case letter counts as even parity, and "stop bits" is plural for 2 where the text
    // above has the singular for 1.
    EXPECT_EQ(CSerialPort::LineSettingsText(9600, 'e', 7, 2), "9600 baud, 7 data bits, even parity, 2 stop bits");
    const std::string io = std::strerror(EIO);
    struct Case {
        Failure failure;
        int error;
        std::string text;
    };
    // The kLost and kSetSettings texts spell out the system's wording for EIO and EINVAL, so they
    // depend on the C library and its locale; the other cases ask strerror.
    const Case cases[] = {
        {Failure::kLost, EIO,
         "The connection to the tester on /dev/ttyUSB0 was lost (Input/output error).\n"
         "Check the cable and the tester, then choose Connect again."},
        {Failure::kReadSettings, ENOTTY,
         "Cannot read the line settings of /dev/ttyUSB0 (" + std::string(std::strerror(ENOTTY)) + ")."},
        {Failure::kSetSettings, EINVAL,
         "Cannot set 115200 baud, 8 data bits, no parity, 1 stop bit on /dev/ttyUSB0 (Invalid argument)."},
        {Failure::kWaitForData, EBADF,
         "Waiting for data from /dev/ttyUSB0 failed (" + std::string(std::strerror(EBADF)) + ")."},
        {Failure::kWrite, EIO, "Writing to the tester on /dev/ttyUSB0 failed (" + io + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // `line` is passed in each case, but only the kSetSettings text makes use of it.
        EXPECT_EQ(CSerialPort::ComposeErrorText(c.failure, c.error, "/dev/ttyUSB0", line), c.text);
    }
}

TEST_F(SerialPortTest, OpenFailures_ReturnFalseWithoutAMessage) {
    // Kept on the heap so that the hold on the device can be ended in the middle of the test, with
    // the same terminal then opened once more.
    auto holder = std::make_unique<CSerialPort>();
    ASSERT_TRUE(OpenPty(*holder));
    std::string regularFile = (std::filesystem::temp_directory_path() / "serial_port_test_XXXXXX").string();
    // mkstemp puts the real name in place of the X characters, so `regularFile` names the created
    // file from here on, and that file has to be unlinked at the end.
    int fileFd = mkstemp(regularFile.data());
    ASSERT_GE(fileFd, 0);
    close(fileFd);

    struct Case {
        const char* label;
        std::string path;
        int error;  // errno left for the caller's "Bad serial port" text
    };
    const Case cases[] = {
        {"no such device", "/dev/ttyNoSuchDevice99", ENOENT},
        {"character device that is no terminal", "/dev/null", ENOTTY},
        {"regular file", regularFile, ENOTTY},
        {"device held by another port", m_pty.SlavePath(), EWOULDBLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSerialPort port;
        // Cleared so that a value left by the case before cannot pass for this one's. It is
        // compared right after Open, before the Write below has a chance to change it.
        errno = 0;
        EXPECT_FALSE(port.Open(0, c.path, 115200, 'N', 8, 1, kEventMask, 512));
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(port.Write(Bytes("x").data(), 1));
    }
    unlink(regularFile.c_str());
    EXPECT_TRUE(m_boxes.empty());

    // The exclusive hold ends with its port.
    holder.reset();
    CSerialPort again;
    EXPECT_TRUE(OpenPty(again));
}

// The fields of a terminal's settings, as one text, so that two can be compared and told apart.
std::string SettingsOf(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return std::string("tcgetattr: ") + std::strerror(errno);
    }
    std::string text = std::to_string(tio.c_iflag) + " " + std::to_string(tio.c_oflag) + " " +
                       std::to_string(tio.c_cflag) + " " + std::to_string(tio.c_lflag) + " " +
                       std::to_string(cfgetispeed(&tio)) + " " + std::to_string(cfgetospeed(&tio));
    // The control characters belong in the comparison because this array also holds VMIN and
    // VTIME, which decide how long a raw read waits.
    for (cc_t c : tio.c_cc) {
        text += " " + std::to_string(c);
    }
    return text;
}

bool OpenAt115200(CSerialPort& port, const std::string& name) {
    return port.Open(0, name, 115200, 'N', 8, 1, kEventMask, 512);
}

// As an ordinary user, whom an exclusive device refuses: a port closed is free for the next
// connection, and the device has its own settings back.
TEST(SerialPortLeftAsFound, TwoConnectionsInARowAndTheSettingsPutBack) {
    // The body reports by the text it returns instead of by gtest assertions, so a failure shows
    // the step that went wrong in place of "ok".
    std::string result = test::RunUnprivileged([] {
        CPtyPair pty;
        if (!pty.Valid()) {
            return std::string("no pseudo-terminal");
        }
        termios cooked{};
        tcgetattr(pty.SlaveFd(), &cooked);
        // Gives the terminal settings that the open is bound to change: line mode, echo, output
        // processing, and 9600 baud against the 115200 asked for. If they were alike, putting them
        // back could not be told from never touching them.
        cooked.c_lflag |= ICANON | ECHO;
        cooked.c_oflag |= OPOST;
        cfsetispeed(&cooked, B9600);
        cfsetospeed(&cooked, B9600);
        tcsetattr(pty.SlaveFd(), TCSANOW, &cooked);
        // Read back from the terminal, not taken from `cooked`, since a pseudo-terminal does not
        // store every field as asked.
        const std::string before = SettingsOf(pty.SlaveFd());
        for (int connection = 1; connection <= 2; ++connection) {
            // Lives for one round only: its destructor closes the device and restores the settings
            // before the next connection is tried.
            CSerialPort port;
            if (!OpenAt115200(port, pty.SlavePath())) {
                return "connection " + std::to_string(connection) + ": " + std::strerror(errno);
            }
            if (SettingsOf(pty.SlaveFd()) == before) {
                return std::string("the open changed nothing");
            }
        }
        const std::string after = SettingsOf(pty.SlaveFd());
        return after == before ? std::string("ok") : "settings before " + before + ", after " + after;
    });
    EXPECT_EQ(result, "ok");
}

// The program's own terminal is refused under either name and left untouched; another terminal is
// still a port.
TEST(SerialPortLeftAsFound, OwnTerminalRefusedByEitherName) {
    std::string result = test::RunUnprivileged([] {
        return test::RunOnOwnTerminal([](CPtyPair& terminal) {
            const std::string before = SettingsOf(terminal.SlaveFd());
            std::string result;
            for (const std::string& name : {std::string("/dev/tty"), terminal.SlavePath()}) {
                CSerialPort port;
                errno = 0;
                if (OpenAt115200(port, name)) {
                    result += name + " opened\n";
                    continue;
                }
                // Saved at once, because the string work below may change errno.
                const int error = errno;
                std::string text = DescribePortOpenError(name, error);
                // The pseudo-terminal's name is only known here.
                if (text.starts_with(terminal.SlavePath())) {
                    text.replace(0, terminal.SlavePath().size(), "PTY");
                }
                // The number is added for errors other than EBUSY, so the expected text, which has
                // none, also asserts that both names were refused with EBUSY.
                result += text + (error == EBUSY ? "" : " errno " + std::to_string(error)) + "\n";
            }
            CPtyPair other;
            CSerialPort port;
            result += other.Valid() && OpenAt115200(port, other.SlavePath()) ? "other opened\n" : "other refused\n";
            return result + (SettingsOf(terminal.SlaveFd()) == before ? "untouched" : "changed");
        });
    });
    EXPECT_EQ(result,
              "/dev/tty is this program's own terminal, not a serial port.\n"
              "PTY is this program's own terminal, not a serial port.\n"
              "other opened\n"
              "untouched");
}

// A terminal in its default, cooked state, for the settings mapping to undo.
termios CookedTermios() {
    // The flags that the mapping must clear start out set, so one it forgets shows up. CLOCAL and
    // CREAD start out clear for the opposite reason: the mapping has to set them.
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cfsetispeed(&tio, B300);
    cfsetospeed(&tio, B300);
    return tio;
}

struct LineCase {
    const char* text;
    speed_t speed;
    tcflag_t size;
    // The expected value of PARENB and PARODD taken together: 0 for no parity, PARENB alone for
    // even, both for odd.
    tcflag_t parityFlags;
    bool twoStopBits;
};

class ApplySettingsTextTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ApplySettingsTextTest, SetsRawModeWithTheNamedLineSettings) {
    const LineCase& c = GetParam();
    termios tio = CookedTermios();
    ASSERT_TRUE(ApplySettingsText(c.text, tio));
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    // The size is a field of several bits, so the whole mask is compared. CS5 is 0 on Linux, which
    // means the 5-bit case passes only if the CS7 set at the start was cleared first.
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ApplySettingsTextTest,
                         ::testing::Values(LineCase{"baud=115200 parity=N data=8 stop=1", B115200, CS8, 0, false},
                                           LineCase{"baud=9600 parity=E data=7 stop=2", B9600, CS7, PARENB, true},
                                           LineCase{"baud=19200 parity=O data=8 stop=1", B19200, CS8, PARENB | PARODD,
                                                    false},
                                           LineCase{"baud=300 parity=n data=5 stop=1", B300, CS5, 0, false}));

TEST(ApplySettingsTextRejectTest, UnsupportedOrMalformedText_LeavesTheSettingsAlone) {
    // Each text departs from a valid one in a single way: an unsupported value, a missing field,
    // trailing text, or a number out of range, as 99999999999 is for a 32-bit int with its maximum
    // of 2147483647.
    const char* texts[] = {
        "baud=12345 parity=N data=8 stop=1",
        "baud=115200 parity=X data=8 stop=1",
        "baud=115200 parity=N data=9 stop=1",
        "baud=115200 parity=N data=8 stop=3",
        "baud=115200 parity=N data=8",
        "baud=115200 parity=N data=8 stop=1 x",
        "baud=-1 parity=N data=8 stop=1",
        "baud=99999999999 parity=N data=8 stop=1",
        "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        termios tio = CookedTermios();
        const termios before = tio;
        EXPECT_FALSE(ApplySettingsText(text, tio));
        // Comparing the whole structure also rules out a half-applied text: with data=9 the speed
        // and parity before it are valid, yet they must not have been stored.
        EXPECT_EQ(std::memcmp(&tio, &before, sizeof tio), 0);
    }
}

TEST_F(SerialPortTest, Open_AppliesSpeedStopBitsAndRawModeWithoutAMessage) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(0, m_pty.SlavePath(), 9600, 'E', 7, 2, kEventMask, 512));
    EXPECT_EQ(port.SettingsText(), "baud=9600 parity=E data=7 stop=2");
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    // A pseudo-terminal keeps 8 data bits without parity whatever is asked; the rest it stores.
    termios tio{};
    // Settings belong to the terminal and not to a descriptor, so the pair's own slave descriptor
    // shows what the port has set.
    ASSERT_EQ(tcgetattr(m_pty.SlaveFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(SerialPortTest, UnsupportedLineSettings_ReportBuildCommDcbAndStillOpen) {
    struct Case {
        int baud;
        char parity;
        int dataBits;
        int stopBits;
    };
    const Case cases[] = {{12345, 'N', 8, 1}, {115200, 'X', 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SCOPED_TRACE(c.parity);
        m_boxes.clear();
        CRecordingOwner owner;
        CSerialPort port;
        ASSERT_TRUE(
            port.Open(owner.Id(), m_pty.SlavePath(), c.baud, c.parity, c.dataBits, c.stopBits, kEventMask, 512));
        // No UI loop is needed here: Open runs on the test thread, which is the UI thread, and the
        // box has been handled by the time it returns.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], "Cannot set " + CSerialPort::LineSettingsText(c.baud, c.parity, c.dataBits, c.stopBits) +
                                  " on " + m_pty.SlavePath() + " (" + std::strerror(EINVAL) + ").");
        // The device stays usable with the line settings it had.
        ASSERT_TRUE(StartAndWaitAlive(port));
        ASSERT_TRUE(m_pty.WriteMaster(Bytes("k")));
        ASSERT_TRUE(owner.WaitForCount(1));
    }
}

}  // namespace
}  // namespace xdsl
