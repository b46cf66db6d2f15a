// Runs the built simulator on a pseudo-terminal, the way the program meets it.

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Upper bound against a hung simulator only; every step normally completes at once.
constexpr int kGiveUpMs = 10000;

// Reads from fd until the byte `until` arrives; returns what was read, or what came before giving up.
std::string ReadUntil(int fd, char until) {
    std::string text;
    char c = 0;
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, kGiveUpMs) == 1 && read(fd, &c, 1) == 1) {
        text += c;
        if (c == until) {
            break;
        }
    }
    return text;
}

std::string KeepAliveAnswer(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0) << device;
    if (fd < 0) {
        return {};
    }
    EXPECT_EQ(write(fd, "tulep\n", 6), 6);
    std::string answer = ReadUntil(fd, '>');
    close(fd);
    return answer;
}

TEST(Device, AnswersTheKeepAliveOnThePseudoTerminalAcrossReopens) {
    char folder[] = "/tmp/xdsltm-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/ttyTester";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string binary = XDSLTM_SIM_BINARY;
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("--link"), const_cast<char*>(link.c_str()),
                    nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string device = ReadUntil(out[0], '\n');
    ASSERT_TRUE(device.ends_with("\n")) << device;
    device.pop_back();
    EXPECT_TRUE(device.starts_with("/dev/pts/")) << device;

    // The program closes and reopens the port; the simulator keeps answering, also through the link.
    EXPECT_NE(KeepAliveAnswer(device).find("not found"), std::string::npos);
    EXPECT_NE(KeepAliveAnswer(device).find("not found"), std::string::npos);
    EXPECT_NE(KeepAliveAnswer(link).find("not found"), std::string::npos);

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info {};
    EXPECT_NE(lstat(link.c_str(), &info), 0) << "link left behind";
    close(out[0]);
    rmdir(folder);
}

}  // namespace
