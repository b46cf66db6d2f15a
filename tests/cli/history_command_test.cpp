// xdsltm-cli's line history as a script uses it: stats --history stores what it prints, history
// list and export give it back (the CSV read by Python's csv module), --reconnect makes one
// recording per connection, and the failures and bad command lines say what is wrong.
#include <cctype>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "history/history_csv.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/line_recorder.h"
#include "link/stats_keys.h"
#include "support/child_process.h"
#include "support/history_samples.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;

// Runs the built xdsltm-cli as a child process and judges it from outside: by exit status,
// standard output, standard error and the files it leaves. Each test works in a temporary folder
// of its own and either lets the tool record from a simulated tester or prepares a database
// through the store and SQLite classes. Such preparation sits in an inner block, so its handles
// leave scope before the tool opens the file. Split and StatsBlocks cut the printed text into
// values that can be compared with what the history commands return. Exit statuses follow one
// scheme throughout: 0 for success, 1 for a failure at run time, 2 for a bad command line.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    // Empty parts between separators are kept, but a separator at the end adds none: "a\n\nb\n"
    // gives "a", "" and "b", and an empty text gives no part. StatsBlocks needs the inner empty
    // parts to see where a block ends.
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// The blocks of stats output: the values of each refresh in key order.
std::vector<std::vector<std::string>> StatsBlocks(const std::string& out) {
    // One block is always open, and an empty line closes it by opening the next.
    // "a=1\nb=2\n\na=3\n\n" becomes {1, 2}, {3} and an open {}.
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : Split(out, '\n')) {
        if (line.empty()) {
            blocks.emplace_back();
        } else {
            // Cuts at the first '=', so a value may itself contain one. A line without '=' is kept
            // whole, because npos + 1 wraps to 0.
            blocks.back().push_back(line.substr(line.find('=') + 1));
        }
    }
    // Drops the block still open at the end. A refresh counts only once its closing empty line was
    // printed, so output cut off in the middle of a block does not add one, and empty output gives
    // no blocks.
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
    // Equal lengths let the loop below use one index for both strings. Only the shape is checked,
    // not the ranges: a month 13 would pass.
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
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
    // The script's output is read as one line per record with the fields in hexadecimal, separated
    // by blanks. In that form a field that holds a line break, a comma or a blank cannot disturb
    // the two splits below.
    test::ProcessResult result = test::RunProcess(XDSLTM_PYTHON, {XDSLTM_CSV_FIELDS, path}, 30);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : Split(result.out, '\n')) {
        std::vector<std::string>& record = records.emplace_back();
        for (const std::string& hex : Split(line, ' ')) {
            std::string field;
            // "-" stands for an empty field: the loop does not run and an empty string is stored.
            // Otherwise two digits make one byte, so "3432" becomes "42".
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
    // Comparing as text orders the times correctly because the fields have fixed widths and run
    // from year to second, given the same offset in both.
    EXPECT_LE(columns[1], columns[2]);
    EXPECT_EQ(columns[3], sim.Device());
    EXPECT_EQ(columns[4], "2");

    const std::string csv = folder.File("samples.csv");
    auto exported = Cli({"history", "export", "--recording", "1", "--csv", csv, "--database", database});
    ASSERT_EQ(exported.status, 0) << exported.err;
    auto records = PythonRecords(csv);
    // The header and one record for each of the two polls.
    ASSERT_EQ(records.size(), 3u);
    // The time, 24 values and 6 deltas make 31 columns: the time is column 0, the values are 1 to
    // 24 and the deltas 25 to 30. The indices below rest on this layout.
    ASSERT_EQ(records[0].size(), 1u + 24u + 6u);
    EXPECT_EQ(records[0][0], "time");
    EXPECT_EQ(records[0][1], "status");
    EXPECT_EQ(records[0][24], "delay_dn");
    EXPECT_EQ(records[0][25], "hec_up_delta");
    for (size_t i = 0; i < printed.size(); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        ASSERT_EQ(record.size(), records[0].size());
        EXPECT_TRUE(IsLocalTime(record[0], true)) << record[0];
        // The range ends before column 25, so it covers exactly the 24 values and shows that the
        // export repeats the printed text unchanged.
        EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.begin() + 25), printed[i]) << i;
        // hec_dn's delta: none for the first poll, then the growth of the printed total.
        std::string delta = i == 0 ? "" : std::to_string(std::stoull(printed[i][17]) - std::stoull(printed[i - 1][17]));
        // Column 26 is the second delta, after hec_up_delta in 25. Its total is printed value 17,
        // which is CSV column 18 because the time comes first.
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
    // A SQLite file starts with a fixed header text, so a page full of 'z' is rejected as soon as
    // it is read as a database.
    CTempFolder::Write(damaged, std::string(4096, 'z'));
    // `says` is looked for on standard error in each case, also in the first one, where listing a
    // missing database succeeds with a note.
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
        // A failed command leaves standard output empty, so a script that pipes it onwards does
        // not take an error text for data.
        if (c.status != 0) {
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
    }
}

// Every file in `folder` with its bytes, to show that nothing was added, removed or changed.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
    // The map sorts by file name, so two snapshots compare equal whatever order the directory is
    // read in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = CTempFolder::Read(entry.path().string());
    }
    return files;
}

TEST(CliHistory, ReadingTheHistoryChangesNoFileAndRefusesWhatIsNotALineHistory) {
    CTempFolder folder;
    const std::string empty = folder.File("empty.sqlite");
    const std::string foreign = folder.File("foreign.sqlite");
    const std::string old = folder.File("old.sqlite");
    // SQLite accepts a file of zero bytes as an empty database. The refusal expected below
    // therefore has to come from a check of the content, not from a failed open.
    CTempFolder::Write(empty, "");
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(foreign, true));
        // A valid database with somebody else's table, again something that SQLite itself opens
        // without complaint.
        ASSERT_TRUE(db.Exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me')"));
        // The first release's database: version 1, unmarked, no bit tables, rollback journal.
        CSqliteDb first;
        ASSERT_TRUE(first.Open(old, true));
        // 0 is also what SQLite reports for a file whose application_id was never set.
        ASSERT_TRUE(MigrateHistorySchema(first, 1) && first.Exec("PRAGMA application_id = 0")) << first.Error();
        ASSERT_TRUE(
            first.Exec("INSERT INTO recordings (id, start_ms, end_ms, port, sample_count) "
                       "VALUES (3, 1000, 4000, '/dev/ttyS0', 0)"));
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // on standard error, or with status 0 on standard output
    } cases[] = {
        {{"history", "list", "--database", foreign}, 1, foreign + " is not a line history database"},
        {{"history", "export", "--recording", "1", "--csv", "-", "--database", foreign},
         1,
         foreign + " is not a line history database"},
        {{"history", "list", "--database", empty}, 1, empty + " is not a line history database"},
        {{"history", "bits", "--recording", "1", "--csv", "-", "--database", empty}, 1, "not a line history"},
        {{"history", "list", "--database", old}, 0, "3\t"},
        {{"history", "export", "--recording", "3", "--csv", "-", "--database", old}, 0, "time,status,"},
        {{"history", "bits", "--recording", "3", "--csv", "-", "--database", old}, 0, "time\r\n"},
    };
    // Upgrading old.sqlite from version 1, or leaving a journal, -wal or -shm file beside a
    // database, would show as a difference from this snapshot after the runs.
    const auto before = FolderBytes(folder.Path());
    for (const Case& c : cases) {
        auto result = Cli(c.args, 10);
        EXPECT_EQ(result.status, c.status) << c.says << "\n" << result.err;
        // A refusal is explained on standard error, while the old database has to give real
        // output. Its recording 3 has no samples, so the export is looked up by its header and the
        // bit tables by their bare "time" row.
        const std::string& where = c.status == 0 ? result.out : result.err;
        EXPECT_NE(where.find(c.says), std::string::npos) << where;
    }
    EXPECT_EQ(FolderBytes(folder.Path()), before);
}

TEST(CliHistory, AHistoryInAFolderTheUserMayNotWriteIsReadAndOneHeMayNotEnterSaysWhy) {
    CTempFolder folder;
    const std::string shared = folder.File("shared");
    const std::string closed = folder.File("closed");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    // Mode 0 also denies searching the folder, so a path inside it fails with "Permission denied"
    // instead of looking like a database that does not exist yet, which list would report with
    // status 0.
    ASSERT_EQ(mkdir(closed.c_str(), 0), 0);
    const std::string database = shared + "/history.sqlite";
    {
        std::string error;
        auto store = CHistoryStore::Open(database, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs, 0)}), 0);
    }
    // The file must be readable by other users, whatever mode the store created it with.
    ASSERT_EQ(chmod(database.c_str(), 0644), 0);
    // Write permission goes only now, because the store had to create the database in this folder
    // first.
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    // A user needs search permission on the enclosing folder too, or neither path below it could
    // be reached.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const auto before = FolderBytes(shared);
    // As root every folder may be written and entered: the reader runs as a user without rights.
    std::string seen = test::RunUnprivileged([&] {
        auto list = Cli({"history", "list", "--database", database}, 10);
        auto exported = Cli({"history", "export", "--recording", "1", "--csv", "-", "--database", database}, 10);
        auto refused = Cli({"history", "list", "--database", closed + "/history.sqlite"}, 10);
        return std::to_string(list.status) + " " + std::to_string(exported.status) + " " +
               std::to_string(exported.out.size() > 100) + " " + std::to_string(refused.status) + " " + list.err +
               refused.err;
    });
    // With the rights back, both folders can be entered and emptied again, also when the test does
    // not run as root.
    chmod(shared.c_str(), 0755);
    chmod(closed.c_str(), 0755);
    // The numbers are the status of list, the status of export, whether the export exceeded 100
    // bytes, and the status of the refused list. The message follows them directly, so the
    // successful list must have written nothing to standard error.
    EXPECT_EQ(seen,
              "0 0 1 1 xdsltm-cli: cannot read the line history: " + closed + "/history.sqlite: Permission denied\n");
    EXPECT_EQ(FolderBytes(shared), before);
}

TEST(CliHistory, PruneRemovesWhatIsOlderSaysHowMuchAndWaitsForNoLockedDatabase) {
    CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    const int64_t day = 86400000;
    const int64_t now = SystemUtcMs();
    {
        std::string error;
        auto store = CHistoryStore::Open(database, true, error);
        ASSERT_NE(store, nullptr) << error;
        // Gives `count` samples six hours apart, starting at `from`.
        auto samples = [](int64_t from, int count) {
            std::vector<LineSample> samples;
            for (int i = 0; i < count; ++i) {
                samples.push_back(test::ShowtimeSample(from + i * day / 4, i));
            }
            return samples;
        };
        ASSERT_NE(test::StoreRecording(*store, samples(now - 10 * day, 4)), 0);             // older
        // The extra hour (day / 24) keeps the samples off the limit. Their ages are 71, 65, 59,
        // 53, 47 hours and so on down to 5, so four exceed 48 hours and eight remain. Without it
        // the fifth would be 48 hours old almost to the millisecond.
        ASSERT_NE(test::StoreRecording(*store, samples(now - 3 * day + day / 24, 12)), 0);  // straddling: 4 older
        ASSERT_NE(test::StoreRecording(*store, samples(now - day, 2)), 0);                  // newer
    }
    auto prune = Cli({"history", "prune", "--older-than", "2", "--database", database}, 10);
    EXPECT_EQ(prune.status, 0) << prune.err;
    // Four samples of the first recording and four of the second are removed. Only the first
    // recording is emptied by this, so only that one disappears.
    EXPECT_EQ(prune.out, "removed_samples=8 removed_recordings=1\n");
    auto list = Split(Cli({"history", "list", "--database", database}, 10).out, '\n');
    ASSERT_EQ(list.size(), 2u);
    // The recording that was cut keeps its number, and its sample count falls from 12 to 8.
    EXPECT_EQ(Split(list[0], '\t')[0], "2");
    EXPECT_EQ(Split(list[0], '\t')[4], "8");

    CSqliteDb holder;
    // The exclusive transaction stays open while the tool runs, so prune cannot get at the
    // database. It has to name the file and give up within the 10 seconds allowed.
    ASSERT_TRUE(holder.Open(database, false) && holder.Exec("BEGIN EXCLUSIVE"));
    auto locked = Cli({"history", "prune", "--older-than", "1", "--database", database}, 10);
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find(database + " is locked by another program"), std::string::npos) << locked.err;
    EXPECT_TRUE(locked.out.empty());
    ASSERT_TRUE(holder.Exec("ROLLBACK"));

    const std::string missing = folder.File("none.sqlite");
    auto nothing = Cli({"history", "prune", "--older-than", "1", "--database", missing}, 10);
    // Pruning a database that does not exist succeeds with zero counts, and must not create the
    // file on the way.
    EXPECT_EQ(nothing.out, "removed_samples=0 removed_recordings=0\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Zero days is a bad command line, as is leaving out the age in the next call: nothing is
    // deleted without an explicit positive age.
    EXPECT_EQ(Cli({"history", "prune", "--older-than", "0", "--database", database}, 10).status, 2);
    EXPECT_EQ(Cli({"history", "prune", "--database", database}, 10).status, 2);
}

TEST(CliHistory, ExportStreamsTheBytesOfTheWholeExportWithKeysOrLabels) {
    CTempFolder folder;
    const std::string database = folder.File("history.sqlite");
    std::vector<LineSample> samples = test::DayOfSamples(3000);
    // One table with 512 entries and one with a single entry, a millisecond apart, so the rows
    // differ greatly in length.
    std::vector<BitTable> tables = {{test::kDayStartMs, std::vector<uint16_t>(512, 3)}, {test::kDayStartMs + 1, {1}}};
    {
        std::string error;
        auto store = CHistoryStore::Open(database, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(test::StoreRecording(*store, samples), 0);
        // The chain stops at the first step that fails. The recording stored just before is the
        // first in a new database, hence number 1.
        ASSERT_TRUE(store->BeginWrite() && store->AddBits(1, tables[0]) && store->AddBits(1, tables[1]) &&
                    store->CommitWrite());
    }
    const std::string csv = folder.File("line.csv");
    // The expected bytes come from the functions that build a whole CSV in memory. The test thus
    // proves that the tool's output agrees with them, and that "keys" is the default header.
    struct Case {
        std::vector<std::string> args;
        std::string bytes;
    } cases[] = {
        {{"export"}, SamplesCsv(samples)},
        {{"export", "--header", "keys"}, SamplesCsv(samples)},
        {{"export", "--header", "labels"}, SamplesCsv(samples, CsvHeader::Labels)},
        {{"bits"}, BitsCsv(tables)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // --csv comes last without its value, so that the loop below can append a target and take
        // it off again for the next one.
        args.insert(args.end(), {"--recording", "1", "--database", database, "--csv"});
        for (const std::string& target : {csv, std::string("-")}) {
            args.push_back(target);
            auto result = Cli(args, 30);
            args.pop_back();
            EXPECT_EQ(result.status, 0) << result.err;
            // EXPECT_TRUE on the comparison keeps a mismatch from printing two exports of 3000
            // samples in full; the last argument of the case is enough to identify it.
            EXPECT_TRUE((target == "-" ? result.out : CTempFolder::Read(csv)) == c.bytes) << c.args.back();
        }
    }
    EXPECT_EQ(Cli({"history", "export", "--recording", "1", "--csv", "-", "--header", "names"}, 10).status, 2);
}

TEST(CliHistory, AnUnwritableHistoryTurnsRecordingOffButThePollsGoOnAndTheRunFails) {
    CTempFolder folder;
    const std::string damaged = folder.File("damaged.sqlite");
    CTempFolder::Write(damaged, std::string(4096, 'z'));
    test::CSimProcess sim({"--seed", "2"});
    ASSERT_TRUE(sim.Ok());
    auto stats = Cli({"stats", "--port", sim.Device(), "--polls", "1", "--history", "--database", damaged});
    EXPECT_EQ(stats.status, 1) << stats.err;
    // The poll is still printed although the run ends with status 1.
    EXPECT_EQ(StatsBlocks(stats.out).size(), 1u);
    EXPECT_NE(stats.err.find("line history recording is off: " + damaged + ": file is not a database"),
              std::string::npos)
        << stats.err;
    // The damaged file is neither repaired nor replaced.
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
    // Held by pointer so that this tester can be ended in the middle of the test, which frees the
    // link path for the second one.
    auto first = std::make_unique<test::CSimProcess>(std::vector<std::string>{"--link", port, "--hangup-after", "9"});
    ASSERT_TRUE(first->Ok());
    // With --polls 0 the tool does not stop by itself; the run goes on until the SIGINT below.
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"stats", "--port", port, "--polls", "0", "--reconnect",
                                              "--reconnect-pause", "1", "--history", "--database", database});
    ASSERT_TRUE(cli.ReadUntil(1, "Connecting again", 30s)) << cli.Err();
    // A loaded machine may take the whole first connection to get ready: then it left no recording.
    const bool firstPolled = !cli.Out().empty();
    first.reset();
    test::CSimProcess second({"--link", port, "--seed", "9"});
    ASSERT_TRUE(second.Ok());
    // Taken before the wait for "Ready.", so that a block arriving during that wait still counts
    // as growth.
    const size_t before = cli.Out().size();
    ASSERT_TRUE(cli.ReadUntil(1, "Ready.\n", 20s));
    // The first block after the second connection.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         cli.Out().size() == before && std::chrono::steady_clock::now() < end;) {
        // The text asked for, 1000 bytes of 0x01, is not something the tool prints. The call
        // therefore just collects output for up to 200 ms, and the loop then looks again whether
        // Out() has grown.
        cli.ReadUntil(0, std::string(1000, '\x01'), 200ms);
    }
    ASSERT_GT(cli.Out().size(), before) << cli.Err();
    cli.Signal(SIGINT);
    // An interrupt is the regular end of an endless run, so the status is 0.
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
        // A connection that delivered no poll must not leave an empty recording behind.
        EXPECT_GE(std::stoul(columns[4]), 1u) << line;
        stored += std::stoul(columns[4]);
    }
    // Summed over the connections, there are as many stored samples as printed blocks, so the drop
    // neither lost nor doubled a poll.
    EXPECT_EQ(stored, StatsBlocks(cli.Out()).size());
}

}  // namespace
}  // namespace xdsl
