// The line history database: recordings (one per connection: start, end, port, how many samples),
// their samples and bit tables. One CHistoryStore is one SQLite connection in WAL mode, so that
// readers (the History view, the command-line tool) never wait for the writer nor it for them.
// Owned and used by one thread: the writer thread writes through its own store, each reader opens
// one. Every operation reports failure by its result, with Error() saying why; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/history_schema.h"
#include "history/history_summary.h"
#include "history/line_sample.h"
#include "history/sqlite_db.h"

namespace xdsl {

struct RecordingInfo {
    int64_t id = 0;
    int64_t startMs = 0;  // UTC milliseconds: the connection
    int64_t endMs = 0;    // the disconnect, or the last sample stored while it lasts
    std::string port;
    int64_t samples = 0;

    bool operator==(const RecordingInfo&) const = default;
};

// A recording's samples as numbers, column by column, for the charts: numbers[k][i] is the value
// of kStatsKeys[k] at sample i (NaN where it is no number); numbers[0] and [1] (status and mode)
// stay empty, `showtime` tells the state instead.
struct SampleSeries {
    std::vector<int64_t> timeMs;
    std::vector<uint8_t> showtime;
    std::array<std::vector<double>, kStatsKeys.size()> numbers;

    size_t Size() const { return timeMs.size(); }
    // Adds one sample at the end.
    void Append(const LineSample& sample);
};

class CHistoryStore {
  public:
    struct Options {
        // How long a write waits for another process's write to finish before it fails.
        int busyTimeoutMs = 2000;
        // Tests only: the most pages the file may grow to, so that a full disk can be shown.
        int maxPageCount = 0;
    };

    // Opens the database at `path`. A reader (`write` false) opens it read-only and reads an
    // older version as it is: nothing in the file changes, and a read-only folder or mount does.
    // A writer makes a missing file (with the folder it lives in, private to the user) or fills
    // an empty one, brings the tables up to date and marks the file as the program's. nullptr,
    // with `error` set, when it cannot be opened ("<path>: <reason>"), is another program's
    // database or an empty file for a reader ("<path> is not a line history database"), or a
    // history newer than this program; the file is then left as it was.
    static std::unique_ptr<CHistoryStore> Open(const std::string& path, bool write, std::string& error);
    static std::unique_ptr<CHistoryStore> Open(const std::string& path, bool write, std::string& error,
                                               const Options& options);
    ~CHistoryStore();

    // Writes, between BeginWrite and CommitWrite (one transaction per batch). The charts' summary
    // of a recording follows its samples in the same transaction: a recording added here is
    // summed up as its samples come, any other (or a sample older than the recording's latest) is
    // summed up again from its samples at the commit.
    bool BeginWrite();
    bool CommitWrite();
    void RollbackWrite();
    std::optional<int64_t> AddRecording(std::string_view port, int64_t startMs);
    bool AddSample(int64_t recordingId, const LineSample& sample);
    bool AddBits(int64_t recordingId, const BitTable& table);
    // Sets the end and adds `addedSamples` to the count.
    bool UpdateRecording(int64_t recordingId, int64_t endMs, int64_t addedSamples);

    // What Prune removed.
    struct PruneResult {
        int64_t removedSamples = 0;
        int64_t removedRecordings = 0;
    };
    // Deletes the samples and bit tables from before `cutoffMs` (UTC) and the recordings left with
    // neither that ended before it; a recording that straddles the cutoff keeps its newer samples,
    // its start, sample count and summary following them. Then returns the space to the file system: one
    // full VACUUM for a database made without incremental vacuum (which turns it on), an
    // incremental vacuum after. Its own transaction (not between BeginWrite and CommitWrite).
    // None on failure, the database then as it was (ErrorCode SQLITE_BUSY: another program
    // holds it locked).
    std::optional<PruneResult> Prune(int64_t cutoffMs);

    // Reads; none on failure. Recordings come oldest first, samples and tables in time order.
    std::optional<std::vector<RecordingInfo>> ListRecordings();
    // None when there is no such recording or it cannot be read (Error() empty for the first).
    std::optional<RecordingInfo> FindRecording(int64_t recordingId);
    std::optional<std::vector<LineSample>> ReadSamples(int64_t recordingId);
    // Hands the recording's samples to `visit` one at a time, in time order, holding one in
    // memory; `visit` returns false to stop early. False when they cannot be read.
    bool ForEachSample(int64_t recordingId, const std::function<bool(const LineSample&)>& visit);
    std::optional<std::vector<BitTable>> ReadBits(int64_t recordingId);
    // As ForEachSample, for the bit tables; and the most tones a table of the recording has.
    bool ForEachBitTable(int64_t recordingId, const std::function<bool(const BitTable&)>& visit);
    std::optional<size_t> LongestBitTable(int64_t recordingId);
    std::optional<SampleSeries> ReadSeries(int64_t recordingId);
    // The samples from `fromMs` to `toMs` (both included).
    std::optional<SampleSeries> ReadSeries(int64_t recordingId, int64_t fromMs, int64_t toMs);

    // Writers: sums up every recording whose summary is not whole (an older database, or one
    // whose building was broken off), each in a transaction of its own; `goOn` is asked now and
    // then and stops it with false (what is done stays, the rest waits for the next call). False
    // when it failed (the summaries not done are then simply missing).
    bool BuildSummaries(const std::function<bool()>& goOn = {});
    // Whether the recording's summary is whole, so that ReadSummary gives what its samples would.
    bool SummaryComplete(int64_t recordingId);
    // The buckets of width kSummaryWidthsMs[width] that hold samples from `fromMs` to `toMs`, in
    // time order: from the summary; and the same worked out from the samples as the database
    // hands them on in time order, holding one bucket of each width at a time (for a recording
    // without a whole summary: a reader of an older database, one not built yet). The first
    // sample of the range has no sample before it to go by.
    std::optional<std::vector<SummaryBucket>> ReadSummary(int64_t recordingId, size_t width, int64_t fromMs,
                                                          int64_t toMs);
    std::optional<std::vector<SummaryBucket>> ReduceSamples(int64_t recordingId, size_t width, int64_t fromMs,
                                                            int64_t toMs);

    // Makes the read or write going on in another thread end soon with a failure; any thread may
    // call it while the store exists.
    void Interrupt();

    const std::string& Path() const { return m_path; }
    // "<path>: <reason>" of the last failure.
    std::string Error() const;
    // SQLite's extended result code of the last failure.
    int ErrorCode() const { return m_db.ErrorCode(); }
    // Whether the last failure was another connection holding the database locked.
    bool Locked() const;

    // The database's version as opened (a reader's may be older than the program's).
    int SchemaVersion() const { return m_state.version; }

  private:
    explicit CHistoryStore(std::string path);
    bool OpenForReading(const Options& options);
    bool OpenForWriting(const Options& options);
    bool Configure(const Options& options);
    // The id of `mode` in the modes table, adding it there when it is new.
    std::optional<int64_t> ModeId(const std::string& mode);
    // Reads what the file holds into m_state; false when it is not a usable line history.
    bool Identify();
    CStatement& Statement(std::unique_ptr<CStatement>& slot, std::string_view sql);
    bool WriteBuckets(int64_t recordingId, const std::vector<CSummaryBuilder::Row>& rows);
    // Sums the recording up again from its samples, replacing what its summary held; the builder
    // as it stands after the last sample.
    std::optional<CSummaryBuilder> Summarize(int64_t recordingId, const std::function<bool()>& goOn = {});
    // Hands each sample from `fromMs` to `toMs` to `row` in time order (its time, whether the line
    // was in showtime, its numbers); false when `row` stops it or the samples cannot be read.
    bool ForEachSample(int64_t recordingId, int64_t fromMs, int64_t toMs,
                       const std::function<bool(int64_t, bool, const SampleNumbers&)>& row);
    // Hands the samples from `fromMs` to `toMs` to `builder` in time order; `every` runs now and
    // then and stops it with false. False when stopped or the samples cannot be read.
    bool SummarizeSamples(int64_t recordingId, int64_t fromMs, int64_t toMs, CSummaryBuilder& builder,
                          const std::function<bool(CSummaryBuilder&)>& every);
    // Writes the open buckets of the recording summed up as it is written, and sums up again
    // those that could not be; before each commit.
    bool FlushSummary();

    std::string m_path;
    CSqliteDb m_db;
    HistoryDatabaseState m_state;
    std::string m_refusal;  // the whole message when the file is refused as not the program's
    std::unique_ptr<CStatement> m_insertRecording;
    std::unique_ptr<CStatement> m_insertSample;
    std::unique_ptr<CStatement> m_findMode;
    std::unique_ptr<CStatement> m_insertMode;
    std::unordered_map<std::string, int64_t> m_modeIds;  // modes known to be stored
    std::unique_ptr<CStatement> m_insertBits;
    std::unique_ptr<CStatement> m_updateRecording;
    std::unique_ptr<CStatement> m_insertBucket;
    std::unique_ptr<CStatement> m_begin;  // a transaction's two ends, parsed once
    std::unique_ptr<CStatement> m_commit;
    // The recording summed up as its samples are written (added by this store), and those to sum
    // up again at the commit.
    struct LiveSummary {
        int64_t recordingId = 0;
        CSummaryBuilder builder;
    };
    std::optional<LiveSummary> m_liveSummary;
    std::vector<int64_t> m_resummarize;
};

}  // namespace xdsl
