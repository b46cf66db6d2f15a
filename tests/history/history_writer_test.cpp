// The writer thread: batches reach the database within the commit interval (an item after a
// quiet interval at once), the recording going on is visible before it is committed, a killed
// writer loses at most the last two seconds, and a locked, damaged, read-only or full database
// turns it off without holding up the hand-on.
#include "history/history_writer.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>

#include "history/line_recorder.h"
#include "support/history_samples.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;

// Collects what the failure handler was told.
struct Failures {
    std::mutex mutex;
    std::vector<std::string> reasons;

    CHistoryWriter::FailureHandler Handler() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex);
            reasons.push_back(reason);
        };
    }
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex);
        return reasons;
    }
};

std::vector<LineSample> ReadAll(const std::string& path, int64_t id) {
    std::string error;
    auto store = CHistoryStore::Open(path, false, error);
    if (!store) {
        return {};
    }
    return store->ReadSamples(id).value_or(std::vector<LineSample>{});
}

// Whether the database at `path` is there and opens for reading.
bool Opens(const std::string& path) {
    std::string error;
    return CHistoryStore::Open(path, false, error) != nullptr;
}

template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds timeout = 5s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(HistoryWriter, BatchesReachTheDatabaseAndTheLiveRecordingShowsWhatIsNotCommittedYet) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    Failures failures;
    CHistoryWriter::Options options{path, 150ms, {}};
    CHistoryWriter writer(options, failures.Handler());
    EXPECT_FALSE(writer.LiveRecording().active);

    writer.BeginRecording("/dev/ttyUSB0", test::kDayStartMs);
    std::vector<LineSample> samples;
    for (int i = 0; i < 3; ++i) {
        samples.push_back(test::ShowtimeSample(test::kDayStartMs + i * 3000, i));
        writer.AddSample(samples.back());
    }
    // Within the commit interval nothing is in the file yet; the live recording has it all.
    CHistoryWriter::Live live = writer.LiveRecording();
    EXPECT_TRUE(live.active);
    EXPECT_EQ(live.recordingId, 0);
    EXPECT_EQ(live.uncommitted, samples);

    ASSERT_TRUE(WaitFor([&] { return writer.LiveRecording().recordingId != 0; }));
    live = writer.LiveRecording();
    EXPECT_TRUE(live.uncommitted.empty());
    EXPECT_EQ(ReadAll(path, live.recordingId), samples);

    samples.push_back(test::IdleSample(test::kDayStartMs + 9000));
    writer.AddSample(samples.back());
    writer.EndRecording(test::kDayStartMs + 10000);
    writer.BeginRecording("/dev/ttyUSB1", test::kDayStartMs + 20000);
    // The second recording has begun in the queue: the first one's sample is no longer live.
    live = writer.LiveRecording();
    EXPECT_TRUE(live.active);
    EXPECT_EQ(live.recordingId, 0);
    EXPECT_TRUE(live.uncommitted.empty());
    EXPECT_TRUE(writer.Stop());
    EXPECT_TRUE(writer.Working());
    EXPECT_TRUE(failures.Seen().empty());

    std::string error;
    auto store = CHistoryStore::Open(path, false, error);
    ASSERT_NE(store, nullptr) << error;
    auto recordings = store->ListRecordings();
    ASSERT_TRUE(recordings);
    ASSERT_EQ(recordings->size(), 2u);
    EXPECT_EQ((*recordings)[0],
              (RecordingInfo{(*recordings)[0].id, test::kDayStartMs, test::kDayStartMs + 10000, "/dev/ttyUSB0", 4}));
    EXPECT_EQ((*recordings)[1].port, "/dev/ttyUSB1");
    EXPECT_EQ((*recordings)[1].samples, 0);
    EXPECT_EQ(store->ReadSamples((*recordings)[0].id), samples);
}

TEST(HistoryWriter, AnItemAfterAQuietIntervalIsWrittenAtOnceAndTheNextOnesGatherBehindIt) {
    // A poll every few seconds costs one wake-up of the thread, not one to take it and one a
    // commit interval later to write it.
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    Failures failures;
    CHistoryWriter writer({path, 3000ms, {}}, failures.Handler());
    // The database is made first, so that what is timed below is a commit, not the file's making.
    writer.Prepare();
    ASSERT_TRUE(WaitFor([&] { return Opens(path); }));
    // The recording is written first, so that a single item comes after the quiet interval (two
    // handed on together could be taken apart, and the second rightly wait for the next batch).
    writer.BeginRecording("/dev/ttyUSB0", test::kDayStartMs);
    ASSERT_TRUE(WaitFor([&] { return writer.LiveRecording().recordingId != 0; }));
    const int64_t id = writer.LiveRecording().recordingId;
    std::this_thread::sleep_for(3200ms);

    const auto handedOn = std::chrono::steady_clock::now();
    writer.AddSample(test::ShowtimeSample(test::kDayStartMs, 0));
    // Well inside the interval that a gathering batch would have waited.
    ASSERT_TRUE(WaitFor([&] { return writer.LiveRecording().uncommitted.empty(); }, 2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - handedOn, 2000ms);
    ASSERT_NE(id, 0);
    EXPECT_EQ(ReadAll(path, id).size(), 1u);

    // Just after a commit, the next item waits for the rest of the interval and is then written.
    writer.AddSample(test::ShowtimeSample(test::kDayStartMs + 3000, 1));
    EXPECT_EQ(writer.LiveRecording().uncommitted.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(path, id).size() == 2u; }));
    EXPECT_TRUE(writer.Stop());
    EXPECT_TRUE(failures.Seen().empty());
}

TEST(HistoryWriter, PrepareMakesTheDatabaseBeforeTheFirstSampleOrTurnsTheWriterOff) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    Failures failures;
    CHistoryWriter writer({path, 20ms, {}}, failures.Handler());
    EXPECT_FALSE(std::filesystem::exists(path));
    writer.Prepare();
    ASSERT_TRUE(WaitFor([&] { return Opens(path); }));
    writer.BeginRecording("/dev/ttyUSB0", test::kDayStartMs);
    const LineSample sample = test::ShowtimeSample(test::kDayStartMs + 3000, 1);
    writer.AddSample(sample);
    // The recording may be committed before its sample comes: both are in once nothing waits.
    ASSERT_TRUE(WaitFor([&] {
        const CHistoryWriter::Live live = writer.LiveRecording();
        return live.recordingId != 0 && live.uncommitted.empty();
    }));
    EXPECT_EQ(ReadAll(path, writer.LiveRecording().recordingId), std::vector<LineSample>{sample});
    EXPECT_TRUE(writer.Stop());
    EXPECT_TRUE(failures.Seen().empty());

    // A folder where the file should be: the writer says why once and takes nothing more.
    const std::string blocked = folder.File("blocked");
    ASSERT_TRUE(std::filesystem::create_directory(blocked));
    Failures refused;
    CHistoryWriter off({blocked, 20ms, {}}, refused.Handler());
    off.Prepare();
    ASSERT_TRUE(WaitFor([&] { return !off.Working(); }));
    off.BeginRecording("/dev/ttyUSB0", test::kDayStartMs);
    EXPECT_FALSE(off.LiveRecording().active);
    EXPECT_TRUE(off.Stop());
    ASSERT_EQ(refused.Seen().size(), 1u);
    EXPECT_NE(refused.Seen()[0].find(blocked), std::string::npos) << refused.Seen()[0];
}

TEST(HistoryWriter, AKilledWriterLeavesADatabaseThatOpensWithAllButTheLastTwoSeconds) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child records a sample every 20 ms with the real commit interval until it is killed,
        // telling the parent each sample it handed on.
        close(fds[0]);
        CHistoryWriter writer({path, std::chrono::milliseconds(1000), {}}, nullptr);
        writer.BeginRecording("/dev/ttyUSB0", SystemUtcMs());
        for (int i = 0;; ++i) {
            LineSample sample = test::ShowtimeSample(SystemUtcMs(), i);
            sample.values[KeyIndex("hec_dn")] = std::to_string(i);
            writer.AddSample(sample);
            int64_t told[2] = {i, sample.timeMs};
            if (write(fds[1], told, sizeof told) != sizeof told) {
                _exit(1);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    close(fds[1]);
    // Read what the child handed on for 2.5 s, then kill it without warning.
    std::vector<int64_t> handedOn;  // times by index
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2500ms) {
        int64_t told[2];
        ASSERT_EQ(read(fds[0], told, sizeof told), static_cast<ssize_t>(sizeof told));
        handedOn.push_back(told[1]);
    }
    kill(child, SIGKILL);
    const int64_t killedMs = SystemUtcMs();
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::string error;
    auto store = CHistoryStore::Open(path, false, error);
    ASSERT_NE(store, nullptr) << error;
    CSqliteDb check;
    ASSERT_TRUE(check.Open(path, false));
    CStatement integrity(check, "PRAGMA integrity_check");
    ASSERT_TRUE(integrity.Step());
    EXPECT_EQ(integrity.Text(0), "ok");
    auto recordings = store->ListRecordings();
    ASSERT_TRUE(recordings);
    ASSERT_EQ(recordings->size(), 1u);
    auto samples = store->ReadSamples((*recordings)[0].id);
    ASSERT_TRUE(samples);
    // Every sample handed on more than two seconds before the kill is there, in order.
    size_t mustHave = 0;
    while (mustHave < handedOn.size() && handedOn[mustHave] <= killedMs - 2000) {
        ++mustHave;
    }
    EXPECT_GT(mustHave, 0u);
    ASSERT_GE(samples->size(), mustHave);
    for (size_t i = 0; i < samples->size(); ++i) {
        ASSERT_EQ((*samples)[i].values[KeyIndex("hec_dn")], std::to_string(i));
        ASSERT_EQ((*samples)[i].timeMs, handedOn[i]);
    }
    EXPECT_EQ((*recordings)[0].samples, static_cast<int64_t>(samples->size()));
}

TEST(HistoryWriter, AnUnusableDatabaseTurnsTheWriterOffOnceWithTheReason) {
    CTempFolder folder;
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"damaged", "file is not a database"},
        {"locked", "database is locked"},
        {"full", "database or disk is full"},
        // Readable but not writable, in a folder that is not writable either.
        {"read-only", "attempt to write a readonly database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".sqlite");
        CHistoryWriter::Options options{path, 20ms, {}};
        options.store.busyTimeoutMs = 50;
        CSqliteDb holder;  // keeps the write lock for the "locked" case
        std::string name = c.name;
        if (name == "damaged") {
            CTempFolder::Write(path, std::string(4096, '\x33'));
        } else {
            std::string error;
            ASSERT_NE(CHistoryStore::Open(path, true, error), nullptr) << error;
        }
        if (name == "locked") {
            ASSERT_TRUE(holder.Open(path, false));
            ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
        }
        if (name == "read-only") {
            chmod(folder.Path().c_str(), 0755);
            chmod(path.c_str(), 0644);
        }
        if (name == "full") {
            options.store.maxPageCount = 12;
        }
        auto run = [&]() -> std::string {
            Failures failures;
            CHistoryWriter writer(options, failures.Handler());
            writer.BeginRecording("/dev/ttyUSB0", test::kDayStartMs);
            for (int i = 0; i < 300 && writer.Working(); ++i) {
                writer.AddSample(test::ShowtimeSample(test::kDayStartMs + i, i));
                if (i % 50 == 49) {
                    std::this_thread::sleep_for(30ms);
                }
            }
            if (!WaitFor([&] { return !writer.Working(); })) {
                return "still working";
            }
            // Later hand-ons are dropped at once.
            auto before = std::chrono::steady_clock::now();
            for (int i = 0; i < 1000; ++i) {
                writer.AddSample(test::ShowtimeSample(test::kDayStartMs, i));
            }
            bool quick = std::chrono::steady_clock::now() - before < 1s;
            writer.Stop();
            std::vector<std::string> seen = failures.Seen();
            if (seen.size() != 1) {
                return "told " + std::to_string(seen.size()) + " times";
            }
            return (quick ? "" : "slow: ") + seen[0];
        };
        // As root every file is writable: the read-only case runs as a user without rights.
        std::string told = name == "read-only" ? test::RunUnprivileged(run) : run();
        EXPECT_NE(told.find(path), std::string::npos) << told;
        EXPECT_NE(told.find(c.says), std::string::npos) << told;
        EXPECT_EQ(told.find("slow"), std::string::npos) << told;
    }
}

TEST(HistoryWriter, WithARetentionTheThreadPrunesAtItsStartAndALockedDatabaseLater) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    const int64_t now = test::kDayStartMs + 10 * 86400000LL;
    {
        std::string error;
        auto store = CHistoryStore::Open(path, true, error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_NE(test::StoreRecording(*store, {test::ShowtimeSample(test::kDayStartMs, 0),
                                                test::ShowtimeSample(test::kDayStartMs + 3000, 1)}),
                  0);
        ASSERT_NE(test::StoreRecording(*store, {test::ShowtimeSample(now - 3600000, 0)}), 0);
    }
    CSqliteDb holder;  // another program writing: the first pruning finds the database locked
    ASSERT_TRUE(holder.Open(path, false) && holder.Exec("BEGIN EXCLUSIVE"));

    std::mutex mutex;
    std::vector<CHistoryWriter::PruneOutcome> outcomes;
    CHistoryWriter::Options options{path, 20ms, {}};
    options.store.busyTimeoutMs = 20;
    options.retentionDays = 2;
    options.pruneRetry = 50ms;
    options.utcNowMs = [now] { return now; };
    options.onPruned = [&](const CHistoryWriter::PruneOutcome& outcome) {
        std::lock_guard lock(mutex);
        outcomes.push_back(outcome);
    };
    auto seen = [&] {
        std::lock_guard lock(mutex);
        return outcomes;
    };
    Failures failures;
    CHistoryWriter writer(options, failures.Handler());
    ASSERT_TRUE(WaitFor([&] { return !seen().empty(); }));
    EXPECT_TRUE(seen()[0].locked) << seen()[0].reason;
    EXPECT_FALSE(seen()[0].done);
    // Hand-ons are taken while the database is locked; the writer stays on.
    writer.BeginRecording("/dev/ttyUSB0", now);
    EXPECT_TRUE(writer.LiveRecording().active);
    ASSERT_TRUE(holder.Exec("ROLLBACK"));

    ASSERT_TRUE(WaitFor([&] { return seen().back().done; }));
    const CHistoryWriter::PruneOutcome done = seen().back();
    EXPECT_EQ(done.removed.removedSamples, 2);
    EXPECT_EQ(done.removed.removedRecordings, 1);
    EXPECT_TRUE(writer.Working());
    EXPECT_TRUE(failures.Seen().empty());
    // Without a limit nothing more is pruned.
    writer.SetRetentionDays(0);
    const size_t count = seen().size();
    writer.Stop();
    EXPECT_EQ(seen().size(), count);
}

TEST(HistoryWriter, AfterItsFirstBatchTheThreadSumsUpTheRecordingsOfAnOlderDatabase) {
    CTempFolder folder;
    const std::string path = folder.File("history.sqlite");
    const std::vector<LineSample> samples = test::DayOfSamples(6000);
    int64_t oldId = 0;
    std::vector<std::vector<SummaryBucket>> written;
    {
        std::string error;
        auto store = CHistoryStore::Open(path, true, error);
        ASSERT_NE(store, nullptr) << error;
        oldId = test::StoreRecording(*store, samples);
        for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
            written.push_back(store->ReadSummary(oldId, w, 0, samples.back().timeMs).value());
        }
        ASSERT_FALSE(written[0].empty());
    }
    // As the version before the summary left it.
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(path, false));
        ASSERT_TRUE(db.Exec("DROP TABLE summary; DROP TABLE summarized; PRAGMA user_version = 3"));
    }
    Failures failures;
    CHistoryWriter writer({path, 20ms, {}}, failures.Handler());
    writer.BeginRecording("/dev/ttyUSB0", samples.back().timeMs + 60000);
    writer.AddSample(test::ShowtimeSample(samples.back().timeMs + 63000, 1));
    ASSERT_TRUE(WaitFor([&] { return writer.LiveRecording().recordingId != 0; }));
    EXPECT_TRUE(writer.Stop());
    EXPECT_TRUE(failures.Seen().empty());

    std::string error;
    auto store = CHistoryStore::Open(path, false, error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_EQ(store->SchemaVersion(), kHistorySchemaVersion);
    EXPECT_TRUE(store->SummaryComplete(oldId));
    for (size_t w = 0; w < kSummaryWidthsMs.size(); ++w) {
        EXPECT_EQ(store->ReadSummary(oldId, w, 0, samples.back().timeMs).value(), written[w]) << w;
    }
}

}  // namespace
}  // namespace xdsl
