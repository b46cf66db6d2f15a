// xdsltm-cli as a user runs it, against the simulated tester.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <termios.h>

#include "link/stats_keys.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/terminal_session.h"

namespace xdsl {
namespace {

using test::Lines;

// The simulated tester starts first and hands its device name to the tool, which runs as a
// separate process; only exit status, standard output and standard error are judged. The fixed
// seed and the named line give the run known values to check.
TEST(Cli, StatsPrintsTheTwentyFourKeysInOrder) {
    test::CSimProcess sim({"--seed", "3", "--line", "showtime-interleaved"});
    ASSERT_TRUE(sim.Ok());
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device()}, 60);
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = Lines(result.out);
    // Twenty-four key lines plus the empty line that closes a block make 25. The assertion stops
    // the test here on a short output, because the checks below index the lines directly.
    ASSERT_EQ(lines.size(), 25u) << result.out;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        // Only the text before the equals sign is compared, so the order of kStatsKeys is tested
        // without fixing every value.
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), kStatsKeys[i]);
    }
    EXPECT_EQ(lines[0], "status=Connected");
    EXPECT_EQ(lines[4], "kuaisu_up=0");  // interleaved path: the fast pair is "0"
    EXPECT_EQ(lines[24], "");
    // Progress messages belong on standard error, which leaves standard output with nothing but
    // the results.
    EXPECT_NE(result.err.find("Connecting"), std::string::npos);
}

TEST(Cli, BitsPrintsOneLinePerToneCountedFromOneForEachRefresh) {
    test::CSimProcess sim({"--seed", "3"});
    ASSERT_TRUE(sim.Ok());
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"bits", "--port", sim.Device(), "--polls", "2"}, 60);
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = Lines(result.out);
    // Each refresh is 512 tone lines and one empty line, 513 in all, so two refreshes give 1026.
    // Index 511 is therefore tone 512, index 512 the empty line, and index 513 starts the second
    // table at tone 1 again.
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
    // The first case matches the message up to its line end. The last stops at "/dev/pts/" because
    // the terminal's number differs from run to run, and its leading line break requires the
    // message to start a line of its own.
    const Case cases[] = {
        {"no such port", {}, {}, "Bad serial port\n/dev/nonexistent-tty does not exist.\n"},
        {"tester answers the keep-alive line but never the command",
         {"--never-answer-line", "adsl info --stats"},
         {"--timeout", "1"},
         "no answer to \"adsl info --stats\" within 1 s"},
        {"tester hangs up during the handshake",
         {"--not-ready", "1000000", "--hangup-after", "4"},
         {},
         "\nxdsltm-cli: the connection to the tester on /dev/pts/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared outside the if so that the tester lives until the tool has finished. Each round
        // of the loop gets its own tester, or none, in which case the port keeps the name that
        // does not exist.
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
        // A failed run must leave standard output empty, so that a script reading it never takes
        // part of a result for a whole one.
        EXPECT_EQ(result.out, "");
    }
}

// Run from a terminal, the tool refuses that terminal as a port, under either name, as it refuses a
// port that cannot be opened, and leaves its settings alone.
TEST(Cli, OwnTerminalIsRefusedAsAPort) {
    // The callback gathers its findings into one string, which is compared once at the end: a line
    // for each port name, then whether the terminal's settings survived.
    std::string result = test::RunOnOwnTerminal([](CPtyPair& terminal) {
        termios before{};
        tcgetattr(terminal.SlaveFd(), &before);
        std::string result;
        // /dev/tty is the system's alias for the controlling terminal, while SlavePath() is the
        // device's own name. A check by comparing names alone would miss one of the two.
        for (const std::string& name : {std::string("/dev/tty"), terminal.SlavePath()}) {
            auto run = test::RunProcess(XDSLTM_CLI_PATH, {"stats", "--port", name}, 30);
            const bool refused =
                run.err.find("Bad serial port\n" + name + " is this program's own terminal, not a serial port.\n") !=
                std::string::npos;
            // When the refusal is not found, the whole error text goes into the result instead, so
            // the failing comparison shows what the tool said.
            result += std::to_string(run.status) + (refused ? " refused\n" : " " + run.err + "\n");
        }
        termios after{};
        tcgetattr(terminal.SlaveFd(), &after);
        // Local flags, input flags and output speed stand for the settings here; opening a
        // terminal as a raw serial line would normally alter them.
        const bool same = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                          cfgetospeed(&before) == cfgetospeed(&after);
        return result + (same ? "untouched" : "changed");
    });
    EXPECT_EQ(result, "1 refused\n1 refused\nuntouched");
}

TEST(Cli, LostOutputFailsWithTheReason) {
    test::CSimProcess sim({"--seed", "3"});
    ASSERT_TRUE(sim.Ok());
    // The shell receives the tool's path as $0 and the port as $1, so neither needs quoting inside
    // the script. Because of exec the tool replaces the shell and the status is its own. Every
    // write to /dev/full fails with "No space left on device".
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
        test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device(), "--polls", "0"});
        // Waiting for the first empty line guarantees at least one whole block before the signal.
        // Without it the remainder check below would also pass on no output at all.
        ASSERT_TRUE(cli.ReadUntil(0, "\n\n", std::chrono::seconds(30))) << cli.Err();
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 0) << cli.Err();
        EXPECT_TRUE(cli.Out().ends_with("\n\n"));
        // A block is 25 lines, so one block leaves 0 and three blocks, 75 lines, leave 0 too; a
        // block cut off in the middle would leave a remainder.
        EXPECT_EQ(Lines(cli.Out()).size() % 25, 0u);
        EXPECT_NE(cli.Err().find("Stopped."), std::string::npos) << cli.Err();
    }
    // A run with a number of polls that is cut short fails, also while it connects.
    {
        test::CChildProcess cli(XDSLTM_CLI_PATH, {"bits", "--port", sim.Device(), "--polls", "5"});
        // This message comes on standard error before any results, so the signal arrives early in
        // the run, long before five refreshes are done.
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
    // Port "x" is only a placeholder: a run that got as far as opening it would end with 1, not 2.
    // The numbers probe the parser: a space, a sign, trailing letters and hexadecimal are refused,
    // as are values just past a limit, such as 3601 seconds. An empty expected text matches any
    // output, so for "graph" the status alone counts.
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
        // Brackets around each argument make an odd one visible in a failure, for example
        // "[--polls] [ 2]".
        SCOPED_TRACE(shown);
        auto result = test::RunProcess(XDSLTM_CLI_PATH, c.args, 10);
        EXPECT_EQ(result.status, c.status) << result.err;
        // Requested help and version text goes to standard output with status 0; a refusal goes to
        // standard error with status 2.
        const std::string& where = c.status == 0 ? result.out : result.err;
        EXPECT_NE(where.find(c.says), std::string::npos) << where;
    }
}

}  // namespace
}  // namespace xdsl
