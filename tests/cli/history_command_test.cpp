// xdsltm-cli's line history as a script uses it: stats --history stores what it prints, history
// list and export give it back (the CSV read by Python's csv module), --reconnect makes one
// recording per connection, and the failures and bad command lines say what is wrong.
#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "link/stats_keys.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// The blocks of stats output: the values of each refresh in key order.
std::vector<std::vector<std::string>> StatsBlocks(const std::string& out) {
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : Split(out, '\n')) {
        if (line.empty()) {
            blocks.emplace_back();
        } else {
            blocks.back().push_back(line.substr(line.find('=') + 1));
        }
    }
    blocks.pop_back();
    return blocks;
}

test::ProcessResult Cli(const std::vector<std::string>& args, int timeoutSeconds = 60) {
    return test::RunProcess(XDSLTM_CLI_PATH, args, timeoutSeconds);
}

// Whether `text` is an ISO 8601 local time with its offset, "2024-05-01T15:00:00+02:00", or with
// `milliseconds` "2024-05-01T15:00:00.123+02:00": the pattern's 9 stands for any digit, its + for
// either sign.
bool IsLocalTime(const std::string& text, bool milliseconds = false) {
    const std::string pattern = milliseconds ? "9999-99-99T99:99:99.999+99:99" : "9999-99-99T99:99:99+99:99";
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok = pattern[i] == '9'   ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                  : pattern[i] == '+' ? text[i] == '+' || text[i] == '-'
                                      : text[i] == pattern[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

#if defined(XDSLTM_PYTHON) && defined(XDSLTM_CSV_FIELDS)

// The records that Python's csv module reads from the file, each field as text.
std::vector<std::vector<std::string>> PythonRecords(const std::string& path) {
    test::ProcessResult result = test::RunProcess(XDSLTM_PYTHON, {XDSLTM_CSV_FIELDS, path}, 30);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : Split(result.out, '\n')) {
        std::vector<std::string>& record = records.emplace_back();
        for (const std::string& hex : Split(line, ' ')) {
            std::string field;
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            record.push_back(field);
        }
    }
    return records;
}

TEST(CliHistory, StatsStoresWhatItPrintsAndHistoryGivesItBackToScripts) {
    CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    test::CSimProcess sim({"--seed", "7", "--line", "showtime-fast"});
    ASSERT_TRUE(sim.Ok());
    auto stats = Cli({"stats", "--port", sim.Device(), "--polls", "2", "--history", "--database", database});
    ASSERT_EQ(stats.status, 0) << stats.err;
    auto printed = StatsBlocks(stats.out);
    ASSERT_EQ(printed.size(), 2u);

    auto list = Cli({"history", "list", "--database", database});
    ASSERT_EQ(list.status, 0) << list.err;
    auto lines = Split(list.out, '\n');
    ASSERT_EQ(lines.size(), 1u) << list.out;
    auto columns = Split(lines[0], '\t');
    ASSERT_EQ(columns.size(), 5u) << lines[0];
    EXPECT_EQ(columns[0], "1");
    EXPECT_TRUE(IsLocalTime(columns[1])) << columns[1];
    EXPECT_TRUE(IsLocalTime(columns[2])) << columns[2];
    EXPECT_LE(columns[1], columns[2]);
    EXPECT_EQ(columns[3], sim.Device());
    EXPECT_EQ(columns[4], "2");

    const std::string csv = folder.File("samples.csv");
    auto exported = Cli({"history", "export", "--recording", "1", "--csv", csv, "--database", database});
    ASSERT_EQ(exported.status, 0) << exported.err;
    auto records = PythonRecords(csv);
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[0].size(), 1u + 24u + 6u);
    EXPECT_EQ(records[0][0], "time");
    EXPECT_EQ(records[0][1], "status");
    EXPECT_EQ(records[0][24], "delay_dn");
    EXPECT_EQ(records[0][25], "hec_up_delta");
    for (size_t i = 0; i < printed.size(); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        ASSERT_EQ(record.size(), records[0].size());
        EXPECT_TRUE(IsLocalTime(record[0], true)) << record[0];
        EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.begin() + 25), printed[i]) << i;
        // hec_dn's delta: none for the first poll, then the growth of the printed total.
        std::string delta = i == 0 ? "" : std::to_string(std::stoull(printed[i][17]) - std::stoull(printed[i - 1][17]));
        EXPECT_EQ(record[26], delta) << i;
    }
    // To standard output the same bytes; the bit tables of a recording without any: the header.
    auto toStdout = Cli({"history", "export", "--recording", "1", "--csv", "-", "--database", database});
    EXPECT_EQ(toStdout.out, CTempFolder::Read(csv));
    auto bits = Cli({"history", "bits", "--recording", "1", "--csv", "-", "--database", database});
    ASSERT_EQ(bits.status, 0) << bits.err;
    EXPECT_EQ(bits.out, "time\r\n");
}

#endif

TEST(CliHistory, FailuresAndBadCommandLinesSayWhatIsWrong) {
    CTempFolder folder;
    const std::string missing = folder.File("none.sqlite");
    const std::string damaged = folder.File("damaged.sqlite");
    CTempFolder::Write(damaged, std::string(4096, 'z'));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"history", "list", "--database", missing}, 0, "nothing recorded yet"},
        {{"history", "export", "--recording", "1", "--csv", "-", "--database", missing}, 1, "no recording 1"},
        {{"history", "list", "--database", damaged}, 1, "not a database"},
        {{"history", "bits", "--recording", "4", "--csv", "-", "--database", damaged}, 1, "not a database"},
        {{"history"}, 2, "subcommand"},
        {{"history", "export", "--csv", "x.csv"}, 2, "--recording"},
        {{"history", "export", "--recording", "1"}, 2, "--csv"},
        {{"history", "export", "--recording", "0", "--csv", "-"}, 2, "--recording"},
        {{"history", "bits", "--recording", "1x", "--csv", "-"}, 2, "--recording"},
        {{"stats", "--port", "x", "--database", missing}, 2, "--history"},
        {{"stats", "--port", "x", "--reconnect-pause", "3"}, 2, "--reconnect"},
        {{"stats", "--port", "x", "--reconnect", "--reconnect-pause", "0"}, 2, "--reconnect-pause"},
    };
    for (const Case& c : cases) {
        auto result = Cli(c.args, 10);
        EXPECT_EQ(result.status, c.status) << c.says << "\n" << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        if (c.status != 0) {
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
    }
}

TEST(CliHistory, AnUnwritableHistoryTurnsRecordingOffButThePollsGoOnAndTheRunFails) {
    CTempFolder folder;
    const std::string damaged = folder.File("damaged.sqlite");
    CTempFolder::Write(damaged, std::string(4096, 'z'));
    test::CSimProcess sim({"--seed", "2"});
    ASSERT_TRUE(sim.Ok());
    auto stats = Cli({"stats", "--port", sim.Device(), "--polls", "1", "--history", "--database", damaged});
    EXPECT_EQ(stats.status, 1) << stats.err;
    EXPECT_EQ(StatsBlocks(stats.out).size(), 1u);
    EXPECT_NE(stats.err.find("line history recording is off: " + damaged + ": file is not a database"),
              std::string::npos)
        << stats.err;
    EXPECT_EQ(CTempFolder::Read(damaged), std::string(4096, 'z'));
    // An export to a place that cannot take the file names it.
    auto exported = Cli(
        {"history", "export", "--recording", "1", "--csv", folder.File("no/such/folder.csv"), "--database", damaged});
    EXPECT_EQ(exported.status, 1);
}

// A run that outlives its tester: the link drops when the tester hangs up, the tool connects again
// once a tester is back at the same path, and each connection is a recording of its own.
TEST(CliHistory, ReconnectGoesOnAfterADropWithANewRecording) {
    CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    const std::string port = folder.File("tester");
    auto first = std::make_unique<test::CSimProcess>(std::vector<std::string>{"--link", port, "--hangup-after", "9"});
    ASSERT_TRUE(first->Ok());
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", port, "--polls", "0", "--reconnect",
                                              "--reconnect-pause", "1", "--history", "--database", database});
    ASSERT_TRUE(cli.ReadUntil(1, "Connecting again", 30s)) << cli.Err();
    // A loaded machine may take the whole first connection to get ready: then it left no recording.
    const bool firstPolled = !cli.Out().empty();
    first.reset();
    test::CSimProcess second({"--link", port, "--seed", "9"});
    ASSERT_TRUE(second.Ok());
    const size_t before = cli.Out().size();
    ASSERT_TRUE(cli.ReadUntil(1, "Ready.\n", 20s));
    // The first block after the second connection.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         cli.Out().size() == before && std::chrono::steady_clock::now() < end;) {
        cli.ReadUntil(0, std::string(1000, '\x01'), 200ms);
    }
    ASSERT_GT(cli.Out().size(), before) << cli.Err();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(10s), 0) << cli.Err();

    auto list = Cli({"history", "list", "--database", database});
    ASSERT_EQ(list.status, 0) << list.err;
    auto lines = Split(list.out, '\n');
    ASSERT_EQ(lines.size(), firstPolled ? 2u : 1u) << list.out;
    size_t stored = 0;
    for (const std::string& line : lines) {
        auto columns = Split(line, '\t');
        ASSERT_EQ(columns.size(), 5u);
        EXPECT_EQ(columns[3], port);
        EXPECT_GE(std::stoul(columns[4]), 1u) << line;
        stored += std::stoul(columns[4]);
    }
    EXPECT_EQ(stored, StatsBlocks(cli.Out()).size());
}

}  // namespace
}  // namespace xdsl
