// Outside text cannot forge the tool's output: a value from the tester, a record file or the line
// history that holds a line break, an escape sequence, DEL or a C1 control prints with each
// control byte as "?" (Latin-1 letters as UTF-8) in every subcommand that prints such text, while
// a CSV file keeps the bytes.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

#include "history/history_store.h"
#include "support/child_process.h"
#include "support/history_samples.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

struct Hostile {
    const char* name;
    std::string bytes;
    std::string printed;
    std::string inCsvFile;  // the field of a CSV file: the bytes as UTF-8, quoted around a line break
};

// Kept under the record browser's 29 characters and free of outer blanks, which the readers trim;
// the line break first (a record file cannot hold one inside a value).
const Hostile kHostile[] = {
    {"line break", "24544\nmax_dn=1", "24544?max_dn=1", "\"24544\nmax_dn=1\""},
    {"carriage return", "24544\rmax_dn=1", "24544?max_dn=1", "\"24544\rmax_dn=1\""},
    {"escape sequences", "\x1b[2J\x1b]0;owned\x07x", "?[2J?]0;owned?x", "\x1b[2J\x1b]0;owned\x07x"},
    {"DEL and C1",
     "a\x7f\x9b"
     "31m\x85z",
     "a??31m?z", "a\x7f\xc2\x9b\x33\x31m\xc2\x85z"},
    {"Latin-1", "Caf\xe9 \xb5", "Caf\xc3\xa9 \xc2\xb5", "Caf\xc3\xa9 \xc2\xb5"},
};

test::ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(XDSLTM_CLI_PATH, args, 60);
}

// One simulated tester per value, all polled at once (a connection takes seconds).
TEST(CliPrintedText, StatsPrintsTheTestersControlBytesAsQuestionMarks) {
    std::vector<std::unique_ptr<test::CSimProcess>> sims;
    std::vector<std::unique_ptr<test::CChildProcess>> runs;
    for (const Hostile& value : kHostile) {
        sims.push_back(std::make_unique<test::CSimProcess>(
            std::vector<std::string>{"--line", "showtime-fast", "--mode-text", value.bytes}));
        ASSERT_TRUE(sims.back()->Ok());
        runs.push_back(std::make_unique<test::CChildProcess>(
            XDSLTM_CLI_PATH, std::vector<std::string>{"stats", "--port", sims.back()->Device(), "--polls", "1"}));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(kHostile[i].name);
        ASSERT_EQ(runs[i]->Wait(60s), 0) << runs[i]->Err();
        const std::vector<std::string> lines = test::Lines(runs[i]->Out());
        ASSERT_EQ(lines.size(), 25u) << runs[i]->Out();  // 24 values and the block's empty line
        EXPECT_EQ(lines[1], "mode=" + kHostile[i].printed);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("max_dn="); }), 1);
    }
}

// A record file's lines end at a line feed, so only the other controls can be inside a value.
TEST(CliPrintedText, ShowPrintsTheRecordFilesControlBytesAsQuestionMarks) {
    test::CTempFolder folder;
    const std::string file = folder.File("hostile.dsl");
    std::string content;
    for (size_t i = 1; i < std::size(kHostile); ++i) {
        content += "[Rec " + std::to_string(i + 1) + "]\r\nstatus=" + kHostile[i].bytes + "\r\nmax_dn=24544\r\n";
    }
    test::CTempFolder::Write(file, content);
    for (size_t i = 1; i < std::size(kHostile); ++i) {
        SCOPED_TRACE(kHostile[i].name);
        auto result = Cli({"show", file, "--record", std::to_string(i + 1)});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = test::Lines(result.out);
        ASSERT_EQ(lines.size(), 25u) << result.out;  // 24 values and tones=
        EXPECT_EQ(lines[0], "status=" + kHostile[i].printed);
        EXPECT_EQ(lines[7], "max_dn=24544");
    }
}

// The port of each recording, and a sample's mode, as a foreign program could have stored them.
TEST(CliPrintedText, HistoryListAndExportToTheTerminalPrintControlBytesAsQuestionMarks) {
    test::CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    {
        std::string error;
        auto store = CHistoryStore::Open(database, true, error);
        ASSERT_NE(store, nullptr) << error;
        for (const Hostile& value : kHostile) {
            LineSample sample = test::ShowtimeSample(test::kDayStartMs, 0);
            sample.values[KeyIndex("mode")] = value.bytes;
            ASSERT_NE(test::StoreRecording(*store, {sample}, value.bytes), 0);
        }
    }
    auto list = Cli({"history", "list", "--database", database});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> rows = test::Lines(list.out);
    ASSERT_EQ(rows.size(), std::size(kHostile)) << list.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kHostile[i].name);
        EXPECT_NE(rows[i].find("\t" + kHostile[i].printed + "\t1"), std::string::npos) << rows[i];

        const std::string recording = std::to_string(i + 1);
        auto shown = Cli({"history", "export", "--recording", recording, "--csv", "-", "--database", database});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("," + kHostile[i].printed + ","), std::string::npos) << shown.out;
        EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), 2);

        // A file keeps the bytes, quoted where they hold a line break.
        const std::string csv = folder.File("r" + recording + ".csv");
        ASSERT_EQ(Cli({"history", "export", "--recording", recording, "--csv", csv, "--database", database}).status, 0);
        EXPECT_NE(test::CTempFolder::Read(csv).find("," + kHostile[i].inCsvFile + ","), std::string::npos);
    }
}

}  // namespace
}  // namespace xdsl
