// xdsltm-cli as a user runs it, against the simulated tester.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "link/stats_keys.h"
#include "support/sim_process.h"

extern char** environ;

namespace xdsl {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The tool as a running process whose output the test reads while it runs, to signal it.
class CCliProcess {
  public:
    explicit CCliProcess(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> store{XDSLTM_CLI_PATH};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : store) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&m_pid, store[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_fds[0] = out[0];
        m_fds[1] = err[0];
    }
    ~CCliProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : m_fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Reads both streams until standard output (0) or error (1) holds `text`; false at end or time-out.
    bool ReadUntil(int stream, const std::string& text, std::chrono::seconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (m_text[stream].find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return false;
            }
        }
        return true;
    }
    void Signal(int signal) { kill(m_pid, signal); }
    // Reads to the end of both streams and returns the exit status (-1 when it did not end in time).
    int Wait(std::chrono::seconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (m_fds[0] >= 0 || m_fds[1] >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return -1;
            }
            ReadSome(static_cast<int>(left.count()));
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Out() const { return m_text[0]; }
    const std::string& Err() const { return m_text[1]; }

  private:
    bool ReadSome(int ms) {
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
        if (poll(fds, 2, ms) <= 0) {
            return m_fds[0] >= 0 || m_fds[1] >= 0;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buf[4096];
            ssize_t n = read(m_fds[i], buf, sizeof buf);
            if (n > 0) {
                m_text[i].append(buf, static_cast<size_t>(n));
            } else {
                close(m_fds[i]);
                m_fds[i] = -1;
            }
        }
        return m_fds[0] >= 0 || m_fds[1] >= 0;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    std::string m_text[2];
};

TEST(Cli, StatsPrintsTheTwentyFourKeysInOrder) {
    test::CSimProcess sim({"--seed", "3", "--line", "showtime-interleaved"});
    ASSERT_TRUE(sim.Ok());
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device()}, 60);
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 25u) << result.out;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), kStatsKeys[i]);
    }
    EXPECT_EQ(lines[0], "status=Connected");
    EXPECT_EQ(lines[4], "kuaisu_up=0");  // interleaved path: the fast pair is "0"
    EXPECT_EQ(lines[24], "");
    EXPECT_NE(result.err.find("Connecting"), std::string::npos);
}

TEST(Cli, BitsPrintsOneLinePerToneCountedFromOneForEachRefresh) {
    test::CSimProcess sim({"--seed", "3"});
    ASSERT_TRUE(sim.Ok());
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"bits", "--port", sim.Device(), "--polls", "2"}, 60);
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u * 513u);
    EXPECT_EQ(lines[0].substr(0, 2), "1=");
    EXPECT_EQ(lines[511].substr(0, 4), "512=");
    EXPECT_EQ(lines[512], "");
    EXPECT_EQ(lines[513].substr(0, 2), "1=");
}

TEST(Cli, RunTimeFailuresEndWithExitOneAndTheReason) {
    struct Case {
        const char* label;
        std::vector<std::string> simArgs;  // empty: no tester at all
        std::vector<std::string> cliArgs;  // after the subcommand and --port
        const char* says;
    };
    const Case cases[] = {
        {"no such port", {}, {}, "Bad serial port"},
        {"tester answers the keep-alive line but never the command",
         {"--never-answer-line", "adsl info --stats"},
         {"--timeout", "1"},
         "no answer to \"adsl info --stats\" within 1 s"},
        {"tester hangs up during the handshake",
         {"--not-ready", "1000000", "--hangup-after", "4"},
         {},
         "the link was dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<test::CSimProcess> sim;
        std::string port = "/dev/nonexistent-tty";
        if (!c.simArgs.empty()) {
            sim = std::make_unique<test::CSimProcess>(c.simArgs);
            ASSERT_TRUE(sim->Ok());
            port = sim->Device();
        }
        std::vector<std::string> args{"stats", "--port", port};
        args.insert(args.end(), c.cliArgs.begin(), c.cliArgs.end());
        // Well inside the 60-second handshake time-out: the run must end by itself.
        auto result = test::RunProcess(XDSLTM_CLI_PATH, args, 30);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Cli, LostOutputFailsWithTheReason) {
    test::CSimProcess sim({"--seed", "3"});
    ASSERT_TRUE(sim.Ok());
    auto result = test::RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" stats --port \"$1\" >/dev/full", XDSLTM_CLI_PATH, sim.Device()}, 60);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("cannot write the results: No space left on device"), std::string::npos) << result.err;
}

TEST(Cli, SignalsEndTheRunCleanly) {
    test::CSimProcess sim({"--seed", "3"});
    ASSERT_TRUE(sim.Ok());
    // Polling until interrupted: the blocks printed so far are whole, and that is success.
    {
        CCliProcess cli({"stats", "--port", sim.Device(), "--polls", "0"});
        ASSERT_TRUE(cli.ReadUntil(0, "\n\n", std::chrono::seconds(30))) << cli.Err();
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 0) << cli.Err();
        EXPECT_TRUE(cli.Out().ends_with("\n\n"));
        EXPECT_EQ(Lines(cli.Out()).size() % 25, 0u);
        EXPECT_NE(cli.Err().find("Stopped."), std::string::npos) << cli.Err();
    }
    // A run with a number of polls that is cut short fails, also while it connects.
    {
        CCliProcess cli({"bits", "--port", sim.Device(), "--polls", "5"});
        ASSERT_TRUE(cli.ReadUntil(1, "Connecting", std::chrono::seconds(10))) << cli.Err();
        cli.Signal(SIGTERM);
        EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 1) << cli.Err();
        EXPECT_NE(cli.Err().find("interrupted"), std::string::npos) << cli.Err();
    }
}

TEST(Cli, CommandLineIsCheckedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // on standard error for 2, on standard output for 0
    };
    const Case cases[] = {
        {{}, 2, "subcommand"},
        {{"graph", "--port", "x"}, 2, ""},
        {{"stats"}, 2, "--port"},
        {{"stats", "--port"}, 2, "--port"},
        {{"stats", "--port", "x", "--port", "y"}, 2, "--port"},
        {{"bits", "--port", "x", "--polls", "2", "--polls", "3"}, 2, "--polls"},
        {{"bits", "--port", "x", "--polls", " 2"}, 2, "--polls"},
        {{"bits", "--port", "x", "--polls", "+2"}, 2, "--polls"},
        {{"bits", "--port", "x", "--polls", "2x"}, 2, "--polls"},
        {{"bits", "--port", "x", "--polls", "0x10"}, 2, "--polls"},
        {{"bits", "--port", "x", "--polls", "1000001"}, 2, "--polls"},
        {{"stats", "--port", "x", "--timeout", "0"}, 2, "--timeout"},
        {{"stats", "--port", "x", "--timeout", "3601"}, 2, "--timeout"},
        {{"stats", "--port", "x", "--fast"}, 2, "--fast"},
        {{"stats", "--help"}, 0, "--timeout"},
        {{"bits", "--help"}, 0, "--polls"},
        {{"--help"}, 0, "stats"},
        {{"--version"}, 0, "1."},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) {
            shown += "[" + a + "] ";
        }
        SCOPED_TRACE(shown);
        auto result = test::RunProcess(XDSLTM_CLI_PATH, c.args, 10);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::string& where = c.status == 0 ? result.out : result.err;
        EXPECT_NE(where.find(c.says), std::string::npos) << where;
    }
}

}  // namespace
}  // namespace xdsl
