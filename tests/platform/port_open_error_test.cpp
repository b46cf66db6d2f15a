#include "platform/port_open_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "link/serial_port.h"
#include "support/pty_pair.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEventMask = CSerialPort::kEventRxChar;

bool OpenPort(CSerialPort& port, const std::string& path) {
    return port.Open(0, path, 115200, 'N', 8, 1, kEventMask, 512);
}

std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(PortOpenErrorTextTest, ComposesTheCauseAndTheRemedy) {
    const std::string permission =
        "You have no permission to use /dev/ttyUSB0.\n"
        "Serial ports may be used by the members of the group \"dialout\". To join it, run:\n"
        "    sudo usermod -aG dialout $USER\n"
        "then log out and log in again: the new group applies from the next login.";
    const std::string closeIt = ".\nClose that program, or choose another port.";
    struct Case {
        const char* label;
        int error;
        std::vector<PortHolder> holders;
        std::string text;
    };
    const Case cases[] = {
        {"no error", 0, {}, ""},
        {"permission denied", EACCES, {}, permission},
        {"operation not permitted", EPERM, {}, permission},
        {"locked, holder unknown", EWOULDBLOCK, {}, "/dev/ttyUSB0 is in use by another program" + closeIt},
        {"exclusive, one holder",
         EBUSY,
         {{812, "minicom"}},
         "/dev/ttyUSB0 is in use by another program: minicom (process 812)" + closeIt},
        {"locked, two holders, one nameless",
         EWOULDBLOCK,
         {{90, "ModemManager"}, {4411, ""}},
         "/dev/ttyUSB0 is in use by another program: ModemManager (process 90), a program (process 4411)" + closeIt},
        {"other errors keep the system's text", ENOENT, {}, std::strerror(ENOENT)},
        {"holders are named only for a port in use", EIO, {{1, "init"}}, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PortOpenErrorText("/dev/ttyUSB0", c.error, c.holders), c.text);
    }
}

class PortHolderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_pty.Valid()); }
    CPtyPair m_pty;
};

TEST_F(PortHolderTest, SecondOpener_IsToldWhichProgramHoldsThePort) {
    CSerialPort holder;
    ASSERT_TRUE(OpenPort(holder, m_pty.SlavePath()));
    CSerialPort second;
    errno = 0;
    ASSERT_FALSE(OpenPort(second, m_pty.SlavePath()));
    int error = errno;

    const std::string expected = m_pty.SlavePath() + " is in use by another program: " + OwnProgramName() +
                                 " (process " + std::to_string(getpid()) +
                                 ").\nClose that program, or choose another port.";
    EXPECT_EQ(DescribePortOpenError(m_pty.SlavePath(), error), expected);

    // A stable name that links to the device finds the same holder.
    fs::path link = fs::temp_directory_path() / ("xdsltm-by-id-" + std::to_string(getpid()));
    fs::remove(link);
    fs::create_symlink(m_pty.SlavePath(), link);
    std::vector<PortHolder> holders = FindPortHolders(link.string());
    fs::remove(link);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, getpid());
    EXPECT_EQ(holders[0].program, OwnProgramName());
}

TEST_F(PortHolderTest, NoCharacterDevice_HasNoHolders) {
    EXPECT_TRUE(FindPortHolders("/dev/xdsltm-no-such-port").empty());
    EXPECT_TRUE(FindPortHolders(fs::temp_directory_path().string()).empty());
}

// A user outside the device's permissions: as root the child process becomes "nobody" first,
// since no file mode stops root.
TEST_F(PortHolderTest, PortWithoutPermission_NamesTheGroupAndTheCommand) {
    ASSERT_EQ(chmod(m_pty.SlavePath().c_str(), 0), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        constexpr uid_t kNobody = 65534;
        std::string text;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            text = "cannot drop root rights";
        } else {
            CSerialPort port;
            errno = 0;
            text = OpenPort(port, m_pty.SlavePath()) ? "opened" : DescribePortOpenError(m_pty.SlavePath(), errno);
        }
        ssize_t written = write(pipeFds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (text == "cannot drop root rights") {
        GTEST_SKIP() << "this system lets no process drop root rights";
    }
    EXPECT_EQ(text, PortOpenErrorText(m_pty.SlavePath(), EACCES));
}

}  // namespace
}  // namespace xdsl
