/*
 * Checks the message a user gets when a serial port can't be opened, first as pure wording and
 * then on real paths. The wording test hands made-up facts, errors and holders to
 * PortOpenErrorText. The others open a path through CSerialPort, keep errno and let
 * DescribePortOpenError compose the text, or ask FindPortHolders who has the device open.
 * Pseudo-terminals stand in for serial ports, held by a forked child or by the simulator. Order
 * matters there: the child must have the device open before the port is tried, and must be gone
 * before an open can succeed.
 */
#include "platform/port_open_error.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "link/serial_port.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEventMask = CSerialPort::kEventRxChar;

// One set of line settings for all tests, 115200 baud with 8 data bits, no parity and 1 stop bit,
// so that the path alone decides the outcome.
bool OpenPort(CSerialPort& port, const std::string& path) {
    return port.Open(0, path, 115200, 'N', 8, 1, kEventMask, 512);
}

// The error text for a port that CSerialPort refuses, as the program composes it.
std::string RefusalText(const std::string& path) {
    CSerialPort port;
    // Cleared first, so that an error left by an earlier call can't pass for the reason of this
    // refusal.
    errno = 0;
    if (OpenPort(port, path)) {
        return "opened";
    }
    // Copied at once, since the calls that gather the facts may change errno.
    int error = errno;
    return DescribePortOpenError(path, error);
}

// The kernel's name for this process, which Linux cuts to 15 bytes. A child that is forked without
// an exec keeps it, so it is also the name expected for CPlainHolder. Reading by line drops the
// newline at the end.
std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(PortOpenErrorTextTest, ComposesTheCauseAndTheRemedy) {
    const std::string port = "/dev/ttyUSB0";
    const std::string noPermission = "You have no permission to use /dev/ttyUSB0 ";
    const std::string nextLogin = "\nthen log out and log in again: the new group applies from the next login.";
    const std::string closeIt = ".\nClose that program, or choose another port.";
    // Adds the character device type to the permission bits, which gives the leading "c" in the
    // mode text. The three flags say whether the user owns the device, is in its group now, and is
    // in the group according to the database.
    auto device = [](const char* owner, const char* group, mode_t mode, bool isOwner, bool inGroup, bool inDatabase) {
        return PortFacts{PortKind::kTerminal, owner, group, S_IFCHR | mode, isOwner, inGroup, inDatabase};
    };
    // For the kinds whose text needs no owner, group or mode; the other facts keep their defaults.
    auto kind = [](PortKind k) {
        PortFacts facts;
        facts.kind = k;
        return facts;
    };
    const PortFacts dialout = device("root", "dialout", 0660, false, false, false);
    struct Case {
        const char* label;
        int error;
        PortFacts facts;
        std::vector<PortHolder> holders;
        std::string text;
    };
    // The kind of file goes before the error: a regular file with EACCES is still called no serial
    // port. EACCES and EPERM share their wording, and so do EBUSY and EWOULDBLOCK. For a refused
    // terminal the owner comes first: with mode 0060 the owner is shut out even as a group member,
    // since the system checks the owner's bits alone. Then the group's bits count: 0620 lets it
    // write but not read, so joining is not advised. In the group database but not in the session
    // means a new login is enough. EIO leaves the holder out.
    const Case cases[] = {
        {"no error", 0, dialout, {}, ""},
        {"not in the group",
         EACCES,
         dialout,
         {},
         noPermission +
             "(owner root, group dialout, mode crw-rw----).\n"
             "Members of the group \"dialout\" may use it. To join the group, run:\n"
             "    sudo usermod -aG dialout $USER" +
             nextLogin},
        {"joined after this login began",
         EACCES,
         device("root", "uucp", 0660, false, false, true),
         {},
         noPermission + "(owner root, group uucp, mode crw-rw----).\n"
                        "You were added to the group \"uucp\" after this login began: log out and log in again, "
                        "the group applies from the next login."},
        {"a group that may not read: joining does not help",
         EPERM,
         device("ann", "tty", 0620, false, false, false),
         {},
         noPermission + "(owner ann, group tty, mode crw--w----).\n"
                        "Its group \"tty\" may not read and write it, so joining the group would not help: choose "
                        "another port, or ask the administrator for access."},
        {"the owner shut out by the mode",
         EACCES,
         device("bob", "dialout", 0060, true, true, true),
         {},
         noPermission + "(owner bob, group dialout, mode c---rw----).\n"
                        "Its mode does not let you, its owner, read and write it. To allow it, run:\n"
                        "    chmod u+rw /dev/ttyUSB0"},
        {"member with a mode that lets the group in",
         EACCES,
         device("root", "dialout", 0660, false, true, true),
         {},
         noPermission + "(owner root, group dialout, mode crw-rw----).\n"
                        "Its owner, group and mode let you in, so something else refuses it (an access control "
                        "list or a security policy)."},
        {"a folder on the way may not be searched",
         EACCES,
         PortFacts{},
         {},
         "You have no permission to use /dev/ttyUSB0: a folder on its path may not be searched."},
        {"missing",
         ENOENT,
         kind(PortKind::kMissing),
         {},
         "/dev/ttyUSB0 does not exist.\nCheck that the tester's cable is plugged in, or choose another port."},
        {"regular file", ENOTTY, kind(PortKind::kFile), {}, "/dev/ttyUSB0 is not a serial port (a regular file)."},
        {"device that is no terminal",
         ENOTTY,
         kind(PortKind::kDevice),
         {},
         "/dev/ttyUSB0 is not a serial port (a device that is no terminal)."},
        {"named pipe", ENOTTY, kind(PortKind::kPipe), {}, "/dev/ttyUSB0 is not a serial port (a named pipe)."},
        {"folder", EISDIR, kind(PortKind::kFolder), {}, "/dev/ttyUSB0 is not a serial port (a folder)."},
        {"a file even when the error is a permission error",
         EACCES,
         PortFacts{PortKind::kFile, "root", "root", S_IFREG | 0600, true, true, true},
         {},
         "/dev/ttyUSB0 is not a serial port (a regular file)."},
        {"in use, holder unknown", EWOULDBLOCK, dialout, {}, "/dev/ttyUSB0 is in use by another program" + closeIt},
        {"in use, one holder",
         EBUSY,
         dialout,
         {{812, "minicom"}},
         "/dev/ttyUSB0 is in use by another program: minicom (process 812)" + closeIt},
        {"in use, two holders, one nameless",
         EBUSY,
         dialout,
         {{90, "ModemManager"}, {4411, ""}},
         "/dev/ttyUSB0 is in use by another program: ModemManager (process 90), a program (process 4411)" + closeIt},
        {"other errors name the port and the system's text",
         EIO,
         dialout,
         {{1, "init"}},
         "Cannot open /dev/ttyUSB0 (" + std::generic_category().message(EIO) + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PortOpenErrorText(port, c.error, c.facts, c.holders), c.text);
    }
}

// What the program says for names that are no serial port, from the open's own error.
TEST(PortOpenErrorTest, NamesThatAreNoSerialPort) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string file = folder.File("record.dsl");
    test::CTempFolder::Write(file, "bytes");
    const std::string fifo = folder.File("pipe");
    // No process opens the other end of this pipe, so an open that waited for one would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Just a name in the new folder; nothing is created there.
    const std::string missing = folder.File("ttyUSB9");
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {file, file + " is not a serial port (a regular file)."},
        {"/dev/null", "/dev/null is not a serial port (a device that is no terminal)."},
        {fifo, fifo + " is not a serial port (a named pipe)."},
        {folder.Path(), folder.Path() + " is not a serial port (a folder)."},
        {missing, missing + " does not exist.\nCheck that the tester's cable is plugged in, or choose another port."},
    };
    for (const Case& c : cases) {
        // The paths lie in a temporary folder, so the trace tells which case failed.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RefusalText(c.path), c.text);
    }
}

// One letter for the file type, then three for the owner, group and others. A mode of 0 still
// gives all nine places, as dashes.
TEST(PortOpenErrorTest, ModeText) {
    EXPECT_EQ(ModeText(S_IFCHR | 0660), "crw-rw----");
    EXPECT_EQ(ModeText(S_IFREG | 0755), "-rwxr-xr-x");
    EXPECT_EQ(ModeText(S_IFIFO | 0), "p---------");
}

// A child process that holds the pseudo-terminal's slave as `sleep 1000 < /dev/pts/N` would: no
// lock, no exclusive mode. It lets go when the object goes.
class CPlainHolder {
  public:
    // Returns once the child has said through the pipe whether its open worked, so a test may look
    // for the holder right away without sleeping. If the pipe or the fork fails, Ok() stays false.
    CPlainHolder(const CPtyPair& pty) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // The fork copied the parent's descriptors. Both ends of the terminal are closed here,
            // so that the child holds the slave through its own open alone and not the master,
            // which would make it the other end of the line.
            close(ready[0]);
            close(pty.MasterFd());
            close(pty.SlaveFd());
            // O_NOCTTY keeps the terminal from becoming the child's controlling terminal.
            int fd = open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY);
            char c = fd >= 0 ? '1' : '0';
            if (write(ready[1], &c, 1) != 1) {
                _exit(1);
            }
            // Keeps the descriptor open until the destructor's signal. The child leaves with
            // _exit, as exit would run the handlers and flush the buffers it inherited from the
            // test program.
            pause();
            _exit(0);
        }
        // Must come before the read: while the parent holds a write end itself, a child that died
        // without writing would leave the read waiting for ever instead of ending it with 0 bytes.
        close(ready[1]);
        char c = 0;
        // A failed fork leaves -1, and the test for that comes first, so the read is not reached
        // when no child could write.
        m_ok = m_pid > 0 && read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
    }
    // SIGKILL ends the child, and waitpid returns after it has exited and its descriptors are
    // closed. Without the wait, an open right after the object's end could still find the port in
    // use.
    ~CPlainHolder() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ok() const { return m_ok; }
    pid_t Pid() const { return m_pid; }

  private:
    // Stays -1 when no child exists. The destructor checks for this, because kill with -1 would
    // signal every process the user is allowed to signal.
    pid_t m_pid = -1;
    bool m_ok = false;
};

TEST(PortHolderTest, HolderWithoutLock_IsFoundAndNamed) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // The test holds the master side itself: the other end of the line, never named or refused.
    EXPECT_TRUE(FindPortHolders(pty.SlavePath()).empty());
    {
        // The inner block sets the holder's lifetime: the port is refused inside it and has to
        // open after it.
        CPlainHolder holder(pty);
        ASSERT_TRUE(holder.Ok());
        const std::string expected = pty.SlavePath() + " is in use by another program: " + OwnProgramName() +
                                     " (process " + std::to_string(holder.Pid()) +
                                     ").\nClose that program, or choose another port.";
        EXPECT_EQ(RefusalText(pty.SlavePath()), expected);

        // A stable name that links to the device finds the same holder.
        test::CTempFolder folder;
        const std::string link = folder.File("by-id");
        // The holder opened the device by its own path, so the link has to be followed, or the
        // device compared, for the two to match.
        fs::create_symlink(pty.SlavePath(), link);
        std::vector<PortHolder> holders = FindPortHolders(link);
        // Stops the test on another count, since the lines below read the first element.
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, holder.Pid());
        EXPECT_EQ(holders[0].program, OwnProgramName());
    }
    CSerialPort port;
    EXPECT_TRUE(OpenPort(port, pty.SlavePath())) << "the holder has gone";
}

TEST(PortHolderTest, SimulatorHoldsBothEnds_IsNoCompetitor) {
    test::CSimProcess sim;
    ASSERT_TRUE(sim.Ok());
    // The simulator has the slave open as well as the master. Holding the slave alone would make
    // it a competitor, as CPlainHolder is, so the master is what sets it apart.
    EXPECT_TRUE(FindPortHolders(sim.Device()).empty());
    CSerialPort port;
    ASSERT_TRUE(OpenPort(port, sim.Device()));
    // The program's own hold is seen by others; the simulator stays unnamed.
    std::vector<PortHolder> holders = FindPortHolders(sim.Device());
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, getpid());
}

// A missing path and a folder both give an empty list, so a caller need not check the kind of path
// first.
TEST(PortHolderTest, NoCharacterDevice_HasNoHolders) {
    EXPECT_TRUE(FindPortHolders("/dev/xdsltm-no-such-port").empty());
    EXPECT_TRUE(FindPortHolders(fs::temp_directory_path().string()).empty());
}

// A user outside the device's permissions (as root the piece runs as "nobody", since no file mode
// stops root) is told the device's owner, group and mode.
TEST(PortHolderTest, PortWithoutPermission_NamesOwnerGroupAndMode) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Valid());
    // With no bits set even the owner is refused, so the test works for the normal user who owns
    // the terminal.
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0), 0);
    struct stat info {};
    ASSERT_EQ(stat(pty.SlavePath().c_str(), &info), 0);
    // The open, the reading of errno and the wording all run inside the unprivileged piece, so the
    // facts are judged for the user who was refused; just the text comes back.
    std::string text = test::RunUnprivileged([&] { return RefusalText(pty.SlavePath()); });
    const std::string expected = "You have no permission to use " + pty.SlavePath() + " (owner ";
    // Compared in two parts, since the owner and group names between them depend on the system the
    // test runs on.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    EXPECT_NE(text.find(", mode c---------).\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace xdsl
