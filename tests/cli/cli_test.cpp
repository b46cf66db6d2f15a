// xdsltm-cli as a user runs it, against the simulated tester.
#include <gtest/gtest.h>
#include <sstream>

#include "link/stats_keys.h"
#include "support/sim_process.h"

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

TEST(Cli, PortThatCannotBeOpenedFails) {
    auto result = test::RunProcess(XDSLTM_CLI_PATH, {"stats", "--port", "/dev/nonexistent-tty"}, 30);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Bad serial port"), std::string::npos) << result.err;
}

TEST(Cli, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "missing command"},
        {{"graph", "--port", "x"}, "unknown command"},
        {{"stats"}, "--port"},
        {{"stats", "--port"}, "needs a value"},
        {{"bits", "--port", "x", "--polls", "0"}, "--polls"},
        {{"bits", "--port", "x", "--polls", "2x"}, "--polls"},
        {{"stats", "--port", "x", "--fast"}, "unknown option"},
    };
    for (const auto& c : cases) {
        auto result = test::RunProcess(XDSLTM_CLI_PATH, c.args, 10);
        EXPECT_EQ(result.status, 2) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace xdsl
