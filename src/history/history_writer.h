// The line history's writer thread: the receive path and the windows hand it what to store and go
// on at once; the thread writes in batches, one transaction at most every second, so that a
// killed program loses at most the last two seconds. The database is opened at the first batch
// (or when Prepare asks); after it the thread sums up, once, the recordings an older version left
// without the charts' summary (Stop breaks that off; the rest waits for the next writer).
//
// Owned by whoever records (the GUI's history service, the command-line loop); the hand-on calls
// come from that owner's thread, LiveRecording from any thread. A failure to open or write the
// database (locked by another program, damaged, read-only, a full disk) turns the writer off for
// good: what is queued is dropped, later hand-ons are ignored, and the failure handler runs once,
// on the writer thread, with the reason. With a retention set the thread also prunes what is
// older, at its start and once a day; hand-ons go on meanwhile and wait for the next batch, and a
// pruning that fails (another program holding the database) is tried again later. Destruction commits what is queued
// and joins the thread within a bounded time (it is left to finish on its own, never killed, if the disk hangs).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/line_sample.h"

namespace xdsl {

class CHistoryWriter {
  public:
    // One pruning of the retention: what it removed, or why it could not (then it is tried
    // again after Options::pruneRetry; a database another program holds locked says `locked`).
    struct PruneOutcome {
        bool done = false;
        bool locked = false;
        CHistoryStore::PruneResult removed;
        std::string reason;
    };
    using PruneHandler = std::function<void(const PruneOutcome&)>;

    struct Options {
        std::string path;
        // The longest a handed-on item waits before its transaction commits, and the shortest
        // time between two commits: an item that comes after a quiet interval is written at once,
        // the items that follow it within the interval join the next batch.
        std::chrono::milliseconds commitInterval{1000};
        CHistoryStore::Options store;
        // Keep this many days of history (0: everything). With a limit the thread prunes at its
        // start and then every pruneInterval, between two batches; SetRetentionDays changes it.
        int retentionDays = 0;
        std::chrono::milliseconds pruneInterval{std::chrono::hours(24)};
        std::chrono::milliseconds pruneRetry{std::chrono::minutes(10)};
        // The UTC clock the cutoff is counted back from (the system's when empty).
        std::function<int64_t()> utcNowMs{};
        // Runs on the writer thread after each pruning (tests, a status line); never after Stop.
        PruneHandler onPruned{};
    };
    using FailureHandler = std::function<void(const std::string& reason)>;

    static constexpr std::chrono::milliseconds kStopTimeout{5000};

    CHistoryWriter(Options options, FailureHandler onFailure);
    ~CHistoryWriter();
    CHistoryWriter(const CHistoryWriter&) = delete;
    CHistoryWriter& operator=(const CHistoryWriter&) = delete;

    // A new recording (ending none: EndRecording first). Samples and tables go to the recording
    // begun last.
    void BeginRecording(std::string port, int64_t startMs);
    void AddSample(LineSample sample);
    void AddBits(BitTable table);
    void EndRecording(int64_t endMs);

    // A new retention (0: keep everything); with a limit the next pruning is due at once.
    void SetRetentionDays(int days);

    // A recording is about to begin (a connection was made): the thread opens the database now,
    // making or migrating it, so that the first samples do not wait for that. A failure turns the
    // writer off as a failed batch does.
    void Prepare();

    // False once the writer has turned itself off.
    bool Working() const;

    // The recording going on: its id once its start is committed (0 before), and its samples
    // handed on but not yet committed. A reader that takes this first and then reads the
    // committed samples of the id misses none (a sample may come twice: keep one per time).
    struct Live {
        bool active = false;
        int64_t recordingId = 0;
        std::vector<LineSample> uncommitted;
    };
    Live LiveRecording() const;

    // Commits what is queued and ends the thread; false when it did not end within `timeout`.
    // The failure handler never runs after this returns. Called by the destructor.
    bool Stop(std::chrono::milliseconds timeout = kStopTimeout);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace xdsl
