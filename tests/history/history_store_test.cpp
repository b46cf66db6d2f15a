// The history store: samples and bit tables round-trip with their text and numbers, the file it
// makes, and databases of an older, a newer or no known version.
#include "history/history_store.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "history/history_csv.h"
#include "history/history_schema.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CTempFolder;

// Data goes in through a store opened for writing, between BeginWrite and CommitWrite, and is
// checked by the store's own readers and, through Query, by plain SQL on a second connection. Old,
// foreign and damaged files are built beneath the store, so that their version, mark and journal
// mode are fixed before CHistoryStore::Open sees them. Where a file must stay untouched, its bytes
// are read before and after. Each test works in its own temporary folder, so none depends on
// another's database.
std::unique_ptr<CHistoryStore> OpenStore(const std::string& path, bool create = true) {
    std::string error;
    auto store = CHistoryStore::Open(path, create, error);
    EXPECT_NE(store, nullptr) << error;
    return store;
}

// One value of the database by SQL, as text ("NULL" for NULL).
std::string Query(const std::string& path, const std::string& sql) {
    CSqliteDb db;
    if (!db.Open(path, false)) {
        // A failure comes back as text too, so the comparison in the calling test fails and prints
        // the reason.
        return "cannot open: " + db.Error();
    }
    CStatement query(db, sql);
    if (!query.Step()) {
        return "no row: " + db.Error();
    }
    return query.IsNull(0) ? "NULL" : std::string(query.Text(0));
}

// The store keeps 8-bit text as UTF-8 and turns it back on reading: byte C4 in the mode is C3 84
// to an SQL reader, yet ReadSamples must return the single byte again.
TEST(HistoryStore, SamplesRoundTripWithTheirTextAndTheNumbersReadFromThem) {
    CTempFolder folder;
    const std::string path = folder.File("data/xdsltm/history.sqlite");
    auto store = OpenStore(path);
    ASSERT_NE(store, nullptr);

    std::vector<LineSample> samples = {test::ShowtimeSample(test::kDayStartMs, 1),
                                       test::ShowtimeSample(test::kDayStartMs + 3000, 2),
                                       test::IdleSample(test::kDayStartMs + 6000)};
    // Text as the tester sent it: an 8-bit byte, a value that is no number, an empty one.
    samples[0].values[KeyIndex("mode")] = "G.992.5 \xC4nnex A";
    // Neither this text nor the empty one below reads as a number, so the series must hold NaN for
    // both and the inp_dn_num column NULL, while ReadSamples still returns the exact text.
    samples[1].values[KeyIndex("inp_dn")] = "251(240)";
    samples[1].values[KeyIndex("kuaisu_up")] = "";
    int64_t id = test::StoreRecording(*store, samples, "/dev/ttyUSB\xB5");
    ASSERT_NE(id, 0) << store->Error();

    EXPECT_EQ(store->ReadSamples(id), samples);
    auto recordings = store->ListRecordings();
    ASSERT_TRUE(recordings);
    // The recording ends at its last sample, 6000 ms after the first, and the port name keeps its
    // 8-bit byte.
    EXPECT_EQ(*recordings,
              (std::vector<RecordingInfo>{{id, test::kDayStartMs, test::kDayStartMs + 6000, "/dev/ttyUSB\xB5", 3}}));

    std::optional<SampleSeries> series = store->ReadSeries(id);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->timeMs,
              (std::vector<int64_t>{test::kDayStartMs, test::kDayStartMs + 3000, test::kDayStartMs + 6000}));
    EXPECT_EQ(series->showtime, (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_DOUBLE_EQ(series->numbers[KeyIndex("power_up")][0], -1.5);
    EXPECT_DOUBLE_EQ(series->numbers[KeyIndex("zaosheng_dn")][1],
                     *LineNumber(samples[1].values[KeyIndex("zaosheng_dn")]));
    EXPECT_TRUE(std::isnan(series->numbers[KeyIndex("inp_dn")][1]));
    EXPECT_TRUE(std::isnan(series->numbers[KeyIndex("kuaisu_up")][1]));
    // The idle sample has a real 0 here, which must stay distinct from the NaN of a value without
    // a number.
    EXPECT_DOUBLE_EQ(series->numbers[KeyIndex("max_dn")][2], 0.0);
    // The status is text, so its series is an empty vector rather than one NaN per sample.
    EXPECT_TRUE(series->numbers[KeyIndex("status")].empty());

    // Scripts reading the database see UTF-8 text, the standard in a table and the numbers in columns.
    EXPECT_EQ(Query(path, "SELECT m.mode FROM samples s JOIN modes m ON m.id = s.mode_id ORDER BY time_ms LIMIT 1"),
              "G.992.5 \xC3\x84nnex A");
    EXPECT_EQ(Query(path, "SELECT power_up_num FROM samples ORDER BY time_ms LIMIT 1"), "-1.5");
    EXPECT_EQ(Query(path, "SELECT inp_dn_num FROM samples ORDER BY time_ms LIMIT 1 OFFSET 1"), "NULL");
    // WAL mode is recorded in the file itself, so this separate connection reports what the store
    // set.
    EXPECT_EQ(Query(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Query(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
    // The folder it made is the user's alone.
    struct stat info {};
    ASSERT_EQ(stat(folder.File("data/xdsltm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Both tables go to the first recording, although the later one (60001 ms) falls after the second
// recording's start (60000 ms): the id decides where a table belongs, not its time.
TEST(HistoryStore, BitTablesRoundTripAndBelongToTheirRecording) {
    CTempFolder folder;
    auto store = OpenStore(folder.File("history.sqlite"));
    ASSERT_NE(store, nullptr);
    int64_t first = test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs, 0)});
    int64_t second = test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs + 60000, 0)});
    ASSERT_NE(second, 0);
    std::vector<uint16_t> bits(512);
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<uint16_t>(i < 32 ? 0 : i % 15);
    }
    // The pattern gives 40 % 15 = 10 here; the largest uint16_t in its place shows that a value
    // needing two bytes survives.
    bits[40] = 65535;
    // The second table has no entries and must come back as an empty table instead of being
    // dropped.
    const std::vector<BitTable> tables = {{test::kDayStartMs + 1, bits}, {test::kDayStartMs + 60001, {}}};
    ASSERT_TRUE(store->BeginWrite());
    ASSERT_TRUE(store->AddBits(first, tables[0]));
    ASSERT_TRUE(store->AddBits(first, tables[1]));
    ASSERT_TRUE(store->CommitWrite());
    EXPECT_EQ(store->ReadBits(first), tables);
    EXPECT_EQ(store->ReadBits(second), std::vector<BitTable>{});
    EXPECT_FALSE(store->FindRecording(second + 1));
    // Looking for an unknown recording is no failure, so Error() has the path and nothing after
    // the colon.
    EXPECT_EQ(store->Error(), store->Path() + ": ");
}

TEST(HistoryStore, ADatabaseOfANewerOrNoKnownVersionIsRefusedAndLeftAlone) {
    CTempFolder folder;
    struct Case {
        const char* name;
        std::string content;  // empty: a newer history database
        const char* says;
    } cases[] = {
        {"newer", "", "newer than this program"},
        {"damaged", std::string(8192, '\x5A'), "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".sqlite");
        if (c.content.empty()) {
            CSqliteDb db;
            ASSERT_TRUE(db.Open(path, true));
            ASSERT_TRUE(MigrateHistorySchema(db));
            // The schema is otherwise the current one, so the version number, one too high, is the
            // sole ground for refusal.
            ASSERT_TRUE(db.Exec("PRAGMA user_version = " + std::to_string(kHistorySchemaVersion + 1)));
        } else {
            // SQLite files begin with a fixed header text; 8192 equal bytes lack it, and the case
            // expects SQLite's own words for that.
            CTempFolder::Write(path, c.content);
        }
        const std::string before = CTempFolder::Read(path);
        for (bool write : {false, true}) {
            // A fresh string for both modes, so that the reader's message cannot satisfy the
            // writer's checks.
            std::string error;
            EXPECT_EQ(CHistoryStore::Open(path, write, error), nullptr);
            EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(CTempFolder::Read(path), before);
        }
    }
    // A reader makes no file; the reason is the system's.
    std::string error;
    EXPECT_EQ(CHistoryStore::Open(folder.File("missing.sqlite"), false, error), nullptr);
    EXPECT_EQ(error, folder.File("missing.sqlite") + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.sqlite")));
}

// Writes a database as the first release left it: version 1, not marked as the program's, one
// recording with one sample, in SQLite's default journal mode.
void WriteVersion1(const std::string& path) {
    // A failed ASSERT here returns from this helper, not from the test that called it, which then
    // runs on.
    CSqliteDb db;
    ASSERT_TRUE(db.Open(path, true));
    // The second argument stops the migration at version 1 instead of the current one.
    ASSERT_TRUE(MigrateHistorySchema(db, 1)) << db.Error();
    ASSERT_TRUE(db.Exec("PRAGMA application_id = 0"));
    ASSERT_TRUE(
        db.Exec("INSERT INTO recordings (id, start_ms, end_ms, port, sample_count) "
                "VALUES (7, 1000, 4000, '/dev/ttyS0', 1)"));
    std::string insert = "INSERT INTO samples (recording_id, time_ms, status, mode";
    std::string values = "VALUES (7, 4000, 'Connected', 'ADSL2+'";
    // The status and mode are written by hand above; the loop takes the remaining keys, which have
    // a text column and a _num column each.
    for (size_t i = 2; i < kStatsKeys.size(); ++i) {
        insert += ", " + std::string(kStatsKeys[i]) + ", " + std::string(kStatsKeys[i]) + "_num";
        // Key number i holds the text and the number i, so a value names the column it came from:
        // delay_dn must later read \"23\", and a mix-up of columns would show.
        values += ", '" + std::to_string(i) + "', " + std::to_string(i);
    }
    ASSERT_TRUE(db.Exec(insert + ") " + values + ")")) << db.Error();
}

TEST(HistoryStore, OlderDatabasesAreMigratedByTheWriterWithTheirRecordingsKept) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    WriteVersion1(path);
    // Opening for writing is what migrates; no separate call follows.
    auto store = OpenStore(path, true);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Query(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
    auto samples = store->ReadSamples(7);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 1u);
    // Version 1 has the mode as text in the sample's own row, while the current schema points to a
    // row of modes, so the text must have been carried over.
    EXPECT_EQ((*samples)[0].values[KeyIndex("mode")], "ADSL2+");
    EXPECT_EQ((*samples)[0].values[KeyIndex("delay_dn")], "23");
    // What the new version added works on the old recording.
    ASSERT_TRUE(store->BeginWrite());
    EXPECT_TRUE(store->AddBits(7, {5000, {1, 2, 3}}));
    ASSERT_TRUE(store->CommitWrite());
    EXPECT_EQ(store->ReadBits(7), (std::vector<BitTable>{{5000, {1, 2, 3}}}));
}

TEST(HistoryStore, AReaderReadsAnOlderDatabaseAsItIsAndChangesNoByte) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    WriteVersion1(path);
    const std::string before = CTempFolder::Read(path);
    {
        // The inner block destroys the store before the bytes are compared, so whatever closing it
        // does to the file is covered too.
        auto store = OpenStore(path, false);
        ASSERT_NE(store, nullptr);
        // The reader reports the version found in the file, not the one this program would write.
        EXPECT_EQ(store->SchemaVersion(), 1);
        auto samples = store->ReadSamples(7);
        ASSERT_TRUE(samples);
        ASSERT_EQ(samples->size(), 1u);
        EXPECT_EQ((*samples)[0].values[KeyIndex("delay_dn")], "23");
        // The first version kept no bit tables: there are none to read.
        EXPECT_EQ(store->ReadBits(7), std::vector<BitTable>{});
        // Writing through a reader fails and changes nothing.
        EXPECT_FALSE(store->BeginWrite() && store->AddRecording("/dev/ttyS1", 5000));
    }
    EXPECT_EQ(CTempFolder::Read(path), before);
    // Counts the folder's entries: one means that the reader left no journal, WAL or shared-memory
    // file beside the database.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(HistoryStore, TheWriterTakesTheProgramsOwnFilesAndAnEmptyOneAndRefusesAnyOther) {
    CTempFolder folder;
    struct Case {
        const char* name;
        std::string sql;  // run on a new file; "" leaves it at 0 bytes
        bool taken;
    } cases[] = {
        {"empty", "", true},
        {"version 1 unmarked", "version1", true},
        {"another program's", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me')", false},
        {"another program's, named alike",
         "PRAGMA user_version = 2; CREATE TABLE recordings (id INTEGER); CREATE TABLE samples (x)", false},
        {"marked by another program",
         "PRAGMA application_id = 1234; PRAGMA user_version = 1; CREATE TABLE recordings (id INTEGER); "
         "CREATE TABLE samples (x)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".sqlite");
        // This value is a keyword for the test, not SQL, and must be checked before the branch
        // that would execute it.
        if (c.sql == "version1") {
            WriteVersion1(path);
        } else if (c.sql.empty()) {
            CTempFolder::Write(path, "");
        } else {
            CSqliteDb db;
            ASSERT_TRUE(db.Open(path, true));
            ASSERT_TRUE(db.Exec(c.sql)) << db.Error();
        }
        const std::string before = CTempFolder::Read(path);
        std::string error;
        auto store = CHistoryStore::Open(path, true, error);
        // Version and table names do not suffice: the case named alike has user_version 2 and both
        // tables but is refused, while the unmarked version 1 file, also with application_id 0, is
        // taken.
        EXPECT_EQ(store != nullptr, c.taken) << error;
        if (c.taken) {
            // The writer is closed first, so the queries see what it leaves behind for the next
            // program to open the file.
            store.reset();
            // A file taken without the mark must have gained it, the empty one as well as version
            // 1.
            EXPECT_EQ(Query(path, "PRAGMA application_id"), std::to_string(kHistoryApplicationId));
            EXPECT_EQ(Query(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
        } else {
            EXPECT_EQ(error, path + " is not a line history database");
            EXPECT_EQ(CTempFolder::Read(path), before);
        }
    }
}

// Values that look like numbers: the database keeps the text only where the number would not
// give it back whole.
struct StoredText {
    const char* text;
    // True where the sample's texts column is expected to be NULL.
    bool numberAlone;
};
// \"0.50\" reads as 0.5 and would be written back as \"0.5\", so its text is needed.
// 9007199254740993 is 2^53 + 1, which a double rounds to ...992, whereas 10^20 is held exactly.
// \"251(240)\" has no number to rebuild it from; the empty text needs none, as a missing number
// without text already stands for it.
constexpr StoredText kStoredTexts[] = {
    {"9.8", true},
    {"14000", true},
    {"-1.5", true},
    {"0", true},
    {"0.1", true},
    {"0.50", false},
    {"+5", false},
    {" 7", false},
    {"-0", false},
    {"12.0", false},
    {"007", false},
    {"1e3", false},
    {".5", false},
    {"9007199254740993", false},
    {"100000000000000000000", true},
    {"251(240)", false},
    {"", true},
};

// One sample per case, the case's text in every numeric value.
std::vector<LineSample> StoredTextSamples() {
    std::vector<LineSample> samples;
    for (const StoredText& c : kStoredTexts) {
        // The time grows by 3 s per case, so ordering by time_ms gives the rows in the order of
        // kStoredTexts.
        LineSample sample = test::ShowtimeSample(test::kDayStartMs + 3000 * static_cast<int64_t>(samples.size()), 1);
        for (size_t i = 2; i < kStatsKeys.size(); ++i) {
            sample.values[i] = c.text;
        }
        samples.push_back(sample);
    }
    return samples;
}

TEST(HistoryStore, AValuesTextIsKeptOnlyWhereItsNumberWouldNotGiveItBack) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    auto store = OpenStore(path);
    ASSERT_NE(store, nullptr);
    const std::vector<LineSample> samples = StoredTextSamples();
    int64_t id = test::StoreRecording(*store, samples);
    ASSERT_NE(id, 0) << store->Error();
    EXPECT_EQ(store->ReadSamples(id), samples);
    // Row k belongs to case k, and its numeric values all share that case's text, so one NULL test
    // on the row decides the case.
    for (size_t k = 0; k < std::size(kStoredTexts); ++k) {
        SCOPED_TRACE(kStoredTexts[k].text);
        const std::string offset = " LIMIT 1 OFFSET " + std::to_string(k);
        EXPECT_EQ(Query(path, "SELECT texts IS NULL FROM samples ORDER BY time_ms" + offset),
                  kStoredTexts[k].numberAlone ? "1" : "0");
    }
}

TEST(HistoryStore, AVersion2DatabaseMigratesToTheSmallerFormAndExportsTheSameBytes) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    std::vector<LineSample> samples = StoredTextSamples();
    for (const LineSample& sample : test::DayOfSamples(3000)) {
        samples.push_back(sample);
        // Moved on by an hour; the 17 text cases above take up just 16 * 3 s = 48 s.
        samples.back().timeMs += 3600000;
    }
    {
        // As the second version wrote it: every value's text, in WAL mode, unmarked.
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, true));
        ASSERT_TRUE(MigrateHistorySchema(db, 2) && db.Exec("PRAGMA application_id = 0; PRAGMA journal_mode = WAL"));
        // The transaction begun here stays open until the COMMIT below, which spares a commit per
        // inserted row.
        ASSERT_TRUE(db.Exec("BEGIN; INSERT INTO recordings (id, start_ms, end_ms, port) VALUES (1, 0, 0, 'x')"));
        std::string sql = "INSERT INTO samples VALUES (1, ?";
        for (size_t i = 0; i < kStatsKeys.size(); ++i) {
            // A numeric key takes two places, text then number, and a text key one; the binding
            // loop below must walk the keys in the same order.
            sql += IsNumericIndex(i) ? ", ?, ?" : ", ?";
        }
        // Declared after db, so it is destroyed before the connection it belongs to.
        CStatement insert(db, sql + ")");
        for (const LineSample& sample : samples) {
            // SQLite numbers its parameters from 1.
            int column = 1;
            insert.BindInt(column++, sample.timeMs);
            for (size_t i = 0; i < kStatsKeys.size(); ++i) {
                insert.BindText(column++, sample.values[i]);
                if (IsNumericIndex(i)) {
                    // Text that is no number binds as NULL.
                    insert.BindOptionalDouble(column++, LineNumber(sample.values[i]));
                }
            }
            ASSERT_TRUE(insert.Run()) << db.Error();
        }
        ASSERT_TRUE(db.Exec("COMMIT"));
    }
    std::string before;
    {
        auto reader = OpenStore(path, false);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->SchemaVersion(), 2);
        // Taken from the unmigrated file, this export is the reference for the one made after
        // migration.
        before = SamplesCsv(reader->ReadSamples(1).value());
    }
    const auto oldSize = std::filesystem::file_size(path);
    {
        auto writer = OpenStore(path, true);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->ReadSamples(1), samples);
        EXPECT_EQ(SamplesCsv(writer->ReadSamples(1).value()), before);
    }
    EXPECT_EQ(Query(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
    // 2 is SQLite's incremental mode, in which freed pages can be returned to the system without
    // rewriting the whole file.
    EXPECT_EQ(Query(path, "PRAGMA auto_vacuum"), "2");
    // The writer is closed by now, so the main file is measured without an open WAL. It must have
    // lost over a quarter: 1000000 bytes would have to fall below 750000.
    EXPECT_LT(std::filesystem::file_size(path), oldSize * 3 / 4);
}

// `count` showtime samples 3 s apart from `startMs`.
std::vector<LineSample> SamplesFrom(int64_t startMs, int count) {
    std::vector<LineSample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(test::ShowtimeSample(startMs + i * test::kPollMs, i));
    }
    return samples;
}

TEST(HistoryStore, PruneRemovesWhatIsOlderKeepsTheNewerPartOfAStraddlingRecordingAndShrinksTheFile) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    const int64_t cutoff = test::kDayStartMs + 86400000;
    auto store = OpenStore(path);
    ASSERT_NE(store, nullptr);
    // A database made before incremental vacuum: the first prune vacuums it whole.
    ASSERT_TRUE(store->BeginWrite() && store->CommitWrite());
    // VACUUM needs the database to itself, so the store is closed before the second connection
    // runs it.
    store.reset();
    {
        CSqliteDb db;
        // On an existing database the new auto_vacuum setting takes effect only with the VACUUM
        // that follows it.
        ASSERT_TRUE(db.Open(path, false) && db.Exec("PRAGMA auto_vacuum = NONE; VACUUM")) << db.Error();
    }
    store = OpenStore(path);
    ASSERT_NE(store, nullptr);
    // Reopening for writing leaves the old setting alone; the change is left to Prune.
    ASSERT_EQ(Query(path, "PRAGMA auto_vacuum"), "0");
    const int64_t older = test::StoreRecording(*store, SamplesFrom(test::kDayStartMs, 6000));
    // Samples 0 to 29 lie before the cutoff and sample 30 exactly on it. A sample at the cutoff is
    // kept, so 20 of the 50 remain.
    const int64_t straddling = test::StoreRecording(*store, SamplesFrom(cutoff - 30 * test::kPollMs, 50));
    const int64_t newer = test::StoreRecording(*store, SamplesFrom(cutoff + 3600000, 20));
    ASSERT_TRUE(store->BeginWrite() && store->AddBits(older, {test::kDayStartMs + 5, {1, 2}}) &&
                store->AddBits(straddling, {cutoff - 1, {3}}) && store->AddBits(straddling, {cutoff + 1, {4}}) &&
                store->CommitWrite());
    // Recent writes may still sit in the WAL; the checkpoint moves them into the main file,
    // without which its size would say little about the pruning.
    auto checkpointedSize = [&] {
        Query(path, "PRAGMA wal_checkpoint(TRUNCATE)");
        return std::filesystem::file_size(path);
    };
    const auto before = checkpointedSize();

    std::optional<CHistoryStore::PruneResult> pruned = store->Prune(cutoff);
    ASSERT_TRUE(pruned) << store->Error();
    EXPECT_EQ(pruned->removedSamples, 6000 + 30);
    EXPECT_EQ(pruned->removedRecordings, 1);
    auto recordings = store->ListRecordings();
    ASSERT_TRUE(recordings);
    // The straddling recording now starts at its first kept sample, the one on the cutoff, and its
    // count falls from 50 to 20; its end stays.
    EXPECT_EQ(*recordings, (std::vector<RecordingInfo>{
                               {straddling, cutoff, cutoff + 19 * test::kPollMs, "/dev/ttyUSB0", 20},
                               {newer, cutoff + 3600000, cutoff + 3600000 + 19 * test::kPollMs, "/dev/ttyUSB0", 20},
                           }));
    const std::vector<LineSample> straddlingSamples = SamplesFrom(cutoff - 30 * test::kPollMs, 50);
    EXPECT_EQ(store->ReadSamples(straddling),
              std::vector<LineSample>(straddlingSamples.begin() + 30, straddlingSamples.end()));
    // Bit tables follow the same cutoff: the one 1 ms before it is gone, the one 1 ms after it
    // stays.
    EXPECT_EQ(store->ReadBits(straddling), (std::vector<BitTable>{{cutoff + 1, {4}}}));
    EXPECT_EQ(Query(path, "PRAGMA auto_vacuum"), "2");
    const auto afterFirst = checkpointedSize();
    EXPECT_LT(afterFirst, before / 2);

    // Later prunes give the pages back one by one; a prune with nothing to remove removes nothing.
    pruned = store->Prune(cutoff + 3600000);
    ASSERT_TRUE(pruned) << store->Error();
    // These are the 20 samples left of the straddling recording, which goes with them; the newer
    // one starts exactly at this cutoff and stays.
    EXPECT_EQ(pruned->removedSamples, 20);
    EXPECT_EQ(pruned->removedRecordings, 1);
    EXPECT_LE(checkpointedSize(), afterFirst);
    pruned = store->Prune(cutoff);
    ASSERT_TRUE(pruned);
    EXPECT_EQ(pruned->removedSamples + pruned->removedRecordings, 0);
}

// Runs `piece` in a child process that has a private mount namespace with a small tmpfs on
// `folder`, so that a full disk can be shown without touching the host's mounts. "skipped: <why>"
// where that is not allowed (not root, or no namespaces in this container).
std::string OnSmallDisk(const std::string& folder, const std::function<std::string()>& piece) {
    if (geteuid() != 0) {
        return "skipped: mounting a tmpfs needs root";
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return "skipped: no pipe";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        // Making the mounts private first keeps the tmpfs from spreading to the host through
        // shared mounts. It disappears with the child's namespace, so nothing has to be unmounted.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            result = std::string("skipped: no private tmpfs: ") + std::strerror(errno);
        } else {
            // The piece runs in the child, so the parent sees neither its changes to variables nor
            // its failed assertions; its findings must be in the returned string.
            result = piece();
        }
        ssize_t written = write(fds[1], result.data(), result.size());
        // _exit skips destructors and exit handlers, so the child does not remove the parent's
        // temporary folder or flush output buffers it inherited.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent must give up its own write end, or the read loop would wait for an end of file
    // that cannot come.
    close(fds[1]);
    std::string result;
    char buffer[512];
    // Reading comes before waitpid, so a child with more text than the pipe holds is not left
    // blocked while the parent waits.
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

// Fills the file system under `folder` with one file, to its last byte.
void FillDisk(const std::string& folder) {
    int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Where a whole block no longer fits, single bytes use up what is left.
    const char byte = 'f';
    while (::write(fd, &byte, 1) > 0) {
    }
    ::close(fd);
}

TEST(HistoryStore, AFullDiskIsSaidSoAndANewDatabaseLeavesNoEmptyFile) {
    CTempFolder folder;
    const std::string disk = folder.File("disk");
    // The mount point has to exist before the child can put its tmpfs there.
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    std::string seen = OnSmallDisk(disk, [&] {
        const std::string existing = disk + "/history.sqlite";
        std::string error;
        {
            // A database in WAL mode, closed: its shared-memory file is gone with the last user.
            auto store = CHistoryStore::Open(existing, true, error);
            if (!store || test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs, 0)}) == 0) {
                return "cannot make the database: " + error;
            }
        }
        // The database is complete and closed at this point, so the failures below come from
        // opening it, not from making it.
        FillDisk(disk);
        std::string result;
        // The reader needs room as well: opening a WAL database creates its shared-memory file
        // again.
        for (bool write : {false, true}) {
            result += CHistoryStore::Open(existing, write, error) ? std::string("opened") : error;
            result += "\n";
        }
        const std::string fresh = disk + "/new.sqlite";
        result += CHistoryStore::Open(fresh, true, error) ? std::string("opened") : error;
        // A leftover file would add to the text and so fail the comparison in the parent.
        result += std::filesystem::exists(fresh) ? " (left a file)" : "";
        return result;
    });
    if (seen.starts_with("skipped")) {
        GTEST_SKIP() << seen;
    }
    const std::string full = "the disk is full (No space left on device)";
    // The existing database gives the system's reason for both modes, while the new one gives
    // SQLite's own wording, with no leftover file noted.
    EXPECT_EQ(seen, disk + "/history.sqlite: " + full + "\n" + disk + "/history.sqlite: " + full + "\n" + disk +
                        "/new.sqlite: database or disk is full");
}

}  // namespace
}  // namespace xdsl
