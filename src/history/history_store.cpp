/*
 * Keeps the line history in an SQLite file over one connection; opening identifies the file first,
 * and a writer also migrates it. Writes run between BeginWrite and CommitWrite, with RollbackWrite
 * after a failure. Samples go to their table at once while a running summary turns them into chart
 * buckets: closed buckets are written as samples arrive, open ones at the commit, so both commit
 * together. A sample that the running summary cannot take puts its recording on a list, which the
 * commit sums up again from the table. Full sample reads choose their SQL by the file's version,
 * since a reader migrates nothing.
 */
#include "history/history_store.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <sqlite3.h>

#include "history/history_schema.h"
#include "link/latin1_text.h"

namespace xdsl {
namespace {

constexpr int kMarkerCount = 2;  // status and mode: text only

// "INSERT INTO samples (recording_id, time_ms, status, mode_id, <key>_num, ..., texts) VALUES (?, ...)".
std::string InsertSampleSql() {
    // With 24 keys this makes 4 + 22 + 1 = 27 columns. AddSample binds them by position, so a
    // change of order here has to be made there too.
    std::string columns = "recording_id, time_ms, status, mode_id";
    std::string values = "?, ?, ?, ?";
    for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
        columns += ", " + std::string(kStatsKeys[i]) + "_num";
        values += ", ?";
    }
    return "INSERT INTO samples (" + columns + ", texts) VALUES (" + values + ", ?)";
}

// The numbers of the numeric keys, in kStatsKeys order, each as ", <prefix><key>_num".
std::string NumberColumns(std::string_view prefix = {}) {
    std::string columns;
    for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
        columns += ", " + std::string(prefix) + std::string(kStatsKeys[i]) + "_num";
    }
    return columns;
}

// A recording's samples in time order, each row as ReadSampleRow reads it: from version 3 the
// numbers and the texts they do not give back, before it every value's text.
std::string SamplesSql(int version) {
    // Result columns from version 3 on: 0 time, 1 status, 2 mode, 3 to 24 the numbers, 25 the
    // texts. Before it: 0 time, then key i in column i + 1. ReadSampleRow counts on these
    // positions.
    if (version >= 3) {
        return "SELECT s.time_ms, s.status, m.mode" + NumberColumns("s.") +
               ", s.texts FROM samples s JOIN modes m ON m.id = s.mode_id WHERE s.recording_id = ? ORDER BY s.time_ms";
    }
    std::string columns;
    for (std::string_view key : kStatsKeys) {
        columns += ", " + std::string(key);
    }
    return "SELECT time_ms" + columns + " FROM samples WHERE recording_id = ? ORDER BY time_ms";
}

// One row of SamplesSql(version); false when its texts are damaged.
bool ReadSampleRow(const CStatement& query, int version, LineSample& sample) {
    sample.timeMs = query.Int(0);
    if (version < 3) {
        for (size_t i = 0; i < kStatsKeys.size(); ++i) {
            sample.values[i] = Utf8ToLatin1(query.Text(static_cast<int>(i) + 1));
        }
        return true;
    }
    sample.values[0] = Utf8ToLatin1(query.Text(1));
    sample.values[1] = Utf8ToLatin1(query.Text(2));
    std::array<std::optional<double>, kStatsKeys.size()> numbers;
    for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        // A NULL stays none, so that a value without a number is not taken for 0.
        if (!query.IsNull(column)) {
            numbers[i] = query.Double(column);
        }
    }
    std::span<const uint8_t> texts = query.Blob(static_cast<int>(kStatsKeys.size()) + 1);
    return ApplyValueTexts(std::string_view(reinterpret_cast<const char*>(texts.data()), texts.size()), numbers,
                           sample.values);
}

// Makes the folder of `path` (and the folders above it), the last one private to the user.
bool MakeFolderOf(const std::string& path, std::string& error) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        return true;
    }
    std::error_code code;
    std::filesystem::create_directories(folder.parent_path(), code);
    // A folder that is already there keeps its own permissions; 0700 applies to a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Removes a database file that a failed first open left empty (a full disk), with the files
// SQLite keeps beside it, so that no 0-byte file stands in for a history.
void RemoveEmptyDatabase(const std::string& path) {
    struct stat info {};
    // lstat looks at a symbolic link itself, so a linked path fails the regular-file test and is
    // left alone, as is a file with even one byte in it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) {
        return;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        ::unlink((path + suffix).c_str());
    }
}

// The summary's columns after its key, in the order ReadBucket reads them.
std::string BucketColumns() {
    std::string columns = "samples, first_ms, last_ms, show_last_ms, gap_from_ms, gap_to_ms";
    for (std::string_view name : kTraceColumns) {
        for (const char* part : {"_min", "_max", "_last"}) {
            columns += ", " + std::string(name) + part;
        }
    }
    return columns;
}

constexpr int kBucketValues = 6 + 3 * static_cast<int>(kTraceCount);

std::optional<int64_t> OptionalInt(const CStatement& query, int column) {
    return query.IsNull(column) ? std::nullopt : std::optional<int64_t>(query.Int(column));
}

// A bucket from column `first` on: its index, then BucketColumns().
SummaryBucket ReadBucket(const CStatement& query, int first) {
    SummaryBucket bucket;
    int column = first;
    // The order has to match BucketColumns(), and WriteBuckets binds its values in the same order.
    bucket.index = query.Int(column++);
    bucket.samples = query.Int(column++);
    bucket.firstMs = query.Int(column++);
    bucket.lastMs = query.Int(column++);
    bucket.showLastMs = OptionalInt(query, column++);
    bucket.gapFromMs = OptionalInt(query, column++);
    bucket.gapToMs = OptionalInt(query, column++);
    for (size_t k = 0; k < kTraceCount; ++k) {
        // NULL comes back as NAN, the mark for no value in memory; WriteBuckets turns NAN into
        // NULL again.
        for (TraceValues* values : {&bucket.min, &bucket.max, &bucket.last}) {
            (*values)[k] = query.IsNull(column) ? NAN : query.Double(column);
            ++column;
        }
    }
    return bucket;
}

}  // namespace

// Adds one sample at the end of the columns. The times, the showtime flags and the 22 number
// columns grow together, so an index means the same sample in each of them; a value that is no
// number is held as NAN to keep them aligned. numbers[0] and numbers[1], for status and mode, are
// not touched.
void SampleSeries::Append(const LineSample& sample) {
    timeMs.push_back(sample.timeMs);
    showtime.push_back(IsShowtime(sample.values) ? 1 : 0);
    for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
        numbers[i].push_back(LineNumber(sample.values[i]).value_or(NAN));
    }
}

CHistoryStore::CHistoryStore(std::string path) : m_path(std::move(path)) {}

CHistoryStore::~CHistoryStore() = default;

std::unique_ptr<CHistoryStore> CHistoryStore::Open(const std::string& path, bool write, std::string& error) {
    return Open(path, write, error, Options{});
}

// Gives a store ready for use, or null with the reason in `error`. A reader needs a file that
// exists and is not empty; a writer may start from a missing or an empty one.
std::unique_ptr<CHistoryStore> CHistoryStore::Open(const std::string& path, bool write, std::string& error,
                                                   const Options& options) {
    if (path.empty()) {
        error = "no folder for the line history: neither XDG_DATA_HOME nor HOME is set";
        return nullptr;
    }
    struct stat info {};
    // The errno of this call is used below, so no other call may come between.
    const bool existed = ::stat(path.c_str(), &info) == 0;
    if (!existed && (!write || errno != ENOENT)) {
        // The system's reason: a folder the user may not enter is no missing file.
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!write && info.st_size == 0) {
        error = path + " is not a line history database (the file is empty)";
        return nullptr;
    }
    if (write && !MakeFolderOf(path, error)) {
        return nullptr;
    }
    std::unique_ptr<CHistoryStore> store(new CHistoryStore(path));
    bool ok = write ? store->OpenForWriting(options) : store->OpenForReading(options);
    if (!ok) {
        // The reason is copied out before the store goes, and the store goes before the files are
        // removed, so that the connection is closed by then. A file that was there before this
        // call is not removed.
        error = store->m_refusal.empty() ? store->Error() : store->m_refusal;
        store.reset();
        if (write && !existed) {
            RemoveEmptyDatabase(path);
        }
        return nullptr;
    }
    return store;
}

// Reads what the database holds into m_state and turns down a newer or a foreign one. Empty
// passes, and each opener decides what to do with it. A newer version is reported as a database
// error, a foreign file through m_refusal, which Open prefers and which keeps OpenForReading from
// trying a second time.
bool CHistoryStore::Identify() {
    using Kind = HistoryDatabaseState::Kind;
    std::optional<HistoryDatabaseState> state = ReadHistoryState(m_db);
    if (!state) {
        return false;
    }
    m_state = *state;
    if (state->kind == Kind::Newer) {
        m_db.SetError(SQLITE_MISMATCH, "the history database has version " + std::to_string(state->version) +
                                           ", newer than this program's " + std::to_string(kHistorySchemaVersion));
        return false;
    }
    if (state->kind == Kind::Foreign) {
        m_refusal = m_path + " is not a line history database";
        return false;
    }
    return true;
}

bool CHistoryStore::OpenForReading(const Options& options) {
    // Nothing is written: not the version, not the journal mode. In a folder the user may not
    // write to, a database in WAL mode cannot get its shared-memory file; it is then read as a
    // file that nobody changes meanwhile (nobody can write there without that file either).
    bool ok = m_db.OpenReadOnly(m_path, false) && Configure(options) && Identify();
    if (!ok && m_refusal.empty()) {
        // The low byte of an extended code is its primary code: SQLITE_READONLY_CANTINIT, 1288, &
        // 0xFF is 8, SQLITE_READONLY.
        int primary = m_db.ErrorCode() & 0xFF;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
            ok = m_db.OpenReadOnly(m_path, true) && Configure(options) && Identify();
        }
    }
    if (ok && m_state.kind == HistoryDatabaseState::Kind::Empty) {
        m_refusal = m_path + " is not a line history database (it holds no tables)";
        return false;
    }
    return ok;
}

// Identifies, migrates and sets up the file for writing. `ok` carries the first failure through,
// so the steps after it are skipped and its error stays for Open to report.
bool CHistoryStore::OpenForWriting(const Options& options) {
    bool ok = m_db.Open(m_path, true) && Configure(options);
    if (ok && options.maxPageCount > 0) {
        ok = m_db.Exec("PRAGMA max_page_count = " + std::to_string(options.maxPageCount));
    }
    // The file is identified before anything is written, so that a newer or foreign database
    // stays as it is.
    ok = ok && Identify();
    // Kept because m_state is set to the current version further down. 1 or 2 means that the
    // migration rebuilt the samples table; 0 is a new file with nothing to compact.
    const int before = m_state.version;
    // A new database returns the space of pruned samples page by page (set before its first
    // table, the only time SQLite takes it without rebuilding the file).
    if (ok && m_state.kind == HistoryDatabaseState::Kind::Empty) {
        ok = m_db.Exec("PRAGMA auto_vacuum = INCREMENTAL");
    }
    ok = ok && MigrateHistorySchema(m_db);
    if (ok && before >= 1 && before < 3) {
        // The samples were rebuilt smaller: the file gives the old pages back. A failure (no
        // room for the copy) leaves the file whole, only larger than it could be.
        if (!m_db.Exec("PRAGMA auto_vacuum = INCREMENTAL; VACUUM")) {
            m_db.SetError(0, {});
        }
    }
    if (ok) {
        // Identify read the state before the migration. Later reads choose their SQL by
        // m_state.version, so it has to follow.
        m_state.kind = HistoryDatabaseState::Kind::Ours;
        m_state.version = kHistorySchemaVersion;
        m_state.marked = true;
        // WAL lets readers and the one writer go on side by side; it is kept in the file, so
        // only a new database (or one written without it) changes here.
        std::string mode;
        {
            // In a block of its own, so that the query is finished before the mode changes: SQLite
            // cannot switch to WAL while the connection is inside a transaction.
            CStatement query(m_db, "PRAGMA journal_mode");
            ok = query.Step();
            mode = query.Text(0);
        }
        if (ok && mode != "wal") {
            ok = m_db.Exec("PRAGMA journal_mode = WAL");
        }
    }
    return ok;
}

// These settings belong to the connection, not to the file, so both openers make them. SQLite
// leaves foreign keys off by default, and without them ON DELETE CASCADE would not remove a
// deleted recording's buckets. The timeout comes first, so that it covers the statements after it.
bool CHistoryStore::Configure(const Options& options) {
    sqlite3_busy_timeout(m_db.Handle(), options.busyTimeoutMs);
    return m_db.Exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL");
}

std::string CHistoryStore::Error() const {
    return m_path + ": " + m_db.Error();
}

// True when the last failure was another connection's lock. The mask takes in the extended codes:
// SQLITE_BUSY_SNAPSHOT, 517, & 0xFF is 5, SQLITE_BUSY.
bool CHistoryStore::Locked() const {
    return (m_db.ErrorCode() & 0xFF) == SQLITE_BUSY;
}

// Prepares a statement at its first use and keeps it in `slot` for the next ones. `sql` is not
// looked at while the slot holds a good statement, so a slot belongs to one SQL text. A statement
// that failed to prepare is made anew at the next call.
CStatement& CHistoryStore::Statement(std::unique_ptr<CStatement>& slot, std::string_view sql) {
    if (!slot || !slot->Ok()) {
        slot = std::make_unique<CStatement>(m_db, sql);
    }
    return *slot;
}

// IMMEDIATE takes the write lock now, so that a wait for another writer, or a failure because of
// one, comes here and not midway through the inserts.
bool CHistoryStore::BeginWrite() {
    return Statement(m_begin, "BEGIN IMMEDIATE").Run();
}

// Writes the rest of the summary inside the transaction, then commits. After false the transaction
// may still be open, so RollbackWrite has to follow, as in Prune.
bool CHistoryStore::CommitWrite() {
    return FlushSummary() && Statement(m_commit, "COMMIT").Run();
}

// Ends a failed transaction and drops the state in memory that was built on it. With no running
// summary left, the next AddSample puts its recording on the list, and the commit sums it up from
// the table.
void CHistoryStore::RollbackWrite() {
    m_modeIds.clear();  // a mode added in the transaction is gone with it
    // The summary held for the recording was of samples that are gone too.
    m_liveSummary.reset();
    m_resummarize.clear();
    // Keeps the failure that led here, not that of the rollback.
    int code = m_db.ErrorCode();
    std::string error = m_db.Error();
    m_db.Exec("ROLLBACK");
    m_db.SetError(code, error);
}

// Adds a recording whose end equals its start until UpdateRecording moves it, and makes it the one
// with the running summary. None after a failure.
std::optional<int64_t> CHistoryStore::AddRecording(std::string_view port, int64_t startMs) {
    CStatement& insert =
        Statement(m_insertRecording, "INSERT INTO recordings (start_ms, end_ms, port) VALUES (?, ?, ?)");
    insert.BindInt(1, startMs);
    insert.BindInt(2, startMs);
    insert.BindText(3, Latin1ToUtf8(port));
    if (!insert.Run()) {
        return std::nullopt;
    }
    const int64_t id = sqlite3_last_insert_rowid(m_db.Handle());
    // A new recording is summed up as its samples come, so its summary is whole from the start.
    if (m_liveSummary && !WriteBuckets(m_liveSummary->recordingId, m_liveSummary->builder.Open())) {
        return std::nullopt;
    }
    CStatement mark(m_db, "INSERT INTO summarized (recording_id) VALUES (?)");
    mark.BindInt(1, id);
    if (!mark.Run()) {
        return std::nullopt;
    }
    m_liveSummary = LiveSummary{id, {}};
    return id;
}

// Writes one sample and carries the summary along. The time has to be new within the recording: a
// second sample at the same time breaks the primary key (recording_id, time_ms), and the failed
// insert returns before the summary counts it.
bool CHistoryStore::AddSample(int64_t recordingId, const LineSample& sample) {
    // This comes first, since the sample's row refers to the mode's id and foreign keys are on.
    std::optional<int64_t> modeId = ModeId(sample.values[1]);
    if (!modeId) {
        return false;
    }
    static const std::string sql = InsertSampleSql();
    CStatement& insert = Statement(m_insertSample, sql);
    int column = 1;
    insert.BindInt(column++, recordingId);
    insert.BindInt(column++, sample.timeMs);
    insert.BindText(column++, Latin1ToUtf8(sample.values[0]));
    insert.BindInt(column++, *modeId);
    // Each number is read once, for its column, the texts it does not give back and the summary.
    const SampleNumbers numbers = NumbersOf(sample.values);
    for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
        insert.BindOptionalDouble(column++, std::isnan(numbers[i]) ? std::nullopt : std::optional(numbers[i]));
    }
    const std::string texts = ValueTexts(sample.values, numbers);
    if (texts.empty()) {
        insert.BindNull(column);
    } else {
        insert.BindBlob(column, std::span(reinterpret_cast<const uint8_t*>(texts.data()), texts.size()));
    }
    if (!insert.Run()) {
        return false;
    }
    // The builder is fed in rising time. After samples at 1000 and 3000, one at 2000 fails this
    // test, drops the builder and puts the recording on the list.
    if (m_liveSummary && m_liveSummary->recordingId == recordingId &&
        (!m_liveSummary->builder.LastMs() || sample.timeMs > *m_liveSummary->builder.LastMs())) {
        m_liveSummary->builder.Add(sample.timeMs, IsShowtime(sample.values), numbers);
        return WriteBuckets(recordingId, m_liveSummary->builder.TakeClosed());
    }
    // A sample older than the latest, or of a recording not begun here: summed up again from
    // the samples at the commit.
    if (m_liveSummary && m_liveSummary->recordingId == recordingId) {
        m_liveSummary.reset();
    }
    if (std::find(m_resummarize.begin(), m_resummarize.end(), recordingId) == m_resummarize.end()) {
        m_resummarize.push_back(recordingId);
    }
    return true;
}

// Writes buckets under their key (recording_id, width_ms, bucket), replacing any already there.
// The replacement lets an open bucket be written at one commit and again, with more samples, at a
// later one.
bool CHistoryStore::WriteBuckets(int64_t recordingId, const std::vector<CSummaryBuilder::Row>& rows) {
    static const std::string sql = [] {
        std::string values = "?, ?, ?";
        for (int i = 0; i < kBucketValues; ++i) {
            values += ", ?";
        }
        return "INSERT OR REPLACE INTO summary (recording_id, width_ms, bucket, " + BucketColumns() + ") VALUES (" +
               values + ")";
    }();
    for (const CSummaryBuilder::Row& row : rows) {
        CStatement& insert = Statement(m_insertBucket, sql);
        const SummaryBucket& bucket = row.bucket;
        int column = 1;
        insert.BindInt(column++, recordingId);
        insert.BindInt(column++, kSummaryWidthsMs[row.width]);
        insert.BindInt(column++, bucket.index);
        insert.BindInt(column++, bucket.samples);
        insert.BindInt(column++, bucket.firstMs);
        insert.BindInt(column++, bucket.lastMs);
        for (const std::optional<int64_t>& time : {bucket.showLastMs, bucket.gapFromMs, bucket.gapToMs}) {
            if (time) {
                insert.BindInt(column++, *time);
            } else {
                insert.BindNull(column++);
            }
        }
        for (size_t k = 0; k < kTraceCount; ++k) {
            for (const TraceValues* values : {&bucket.min, &bucket.max, &bucket.last}) {
                const double v = (*values)[k];
                insert.BindOptionalDouble(column++, std::isnan(v) ? std::nullopt : std::optional<double>(v));
            }
        }
        if (!insert.Run()) {
            return false;
        }
    }
    return true;
}

// Passes the numbers of the samples from fromMs to toMs, both included, in time order. It needs
// neither the mode nor the texts, so one query fits all the schema versions. When `row` returns
// false the result is false too, with no error set here: a caller that breaks off has to set one.
// The other ForEachSample counts a stop by its visitor as success.
bool CHistoryStore::ForEachSample(int64_t recordingId, int64_t fromMs, int64_t toMs,
                                  const std::function<bool(int64_t, bool, const SampleNumbers&)>& row) {
    // status, then the 22 numbers; column i holds kStatsKeys index i.
    CStatement query(m_db, "SELECT time_ms, status" + NumberColumns() +
                               " FROM samples WHERE recording_id = ? AND time_ms BETWEEN ? AND ? ORDER BY time_ms");
    query.BindInt(1, recordingId);
    query.BindInt(2, fromMs);
    query.BindInt(3, toMs);
    SampleNumbers numbers;
    numbers.fill(NAN);
    while (query.Step()) {
        for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
            const int column = static_cast<int>(i);
            numbers[i] = query.IsNull(column) ? NAN : query.Double(column);
        }
        if (!row(query.Int(0), query.Text(1) == "Connected", numbers)) {
            return false;
        }
    }
    return !query.Failed();
}

// Feeds the samples to `builder` and calls `every` after each 4096th, so that a long recording's
// closed buckets can be taken out along the way. With 10000 samples it is called at 4096 and 8192;
// the caller takes out what is left.
bool CHistoryStore::SummarizeSamples(int64_t recordingId, int64_t fromMs, int64_t toMs, CSummaryBuilder& builder,
                                     const std::function<bool(CSummaryBuilder&)>& every) {
    size_t count = 0;
    return ForEachSample(recordingId, fromMs, toMs, [&](int64_t timeMs, bool showtime, const SampleNumbers& numbers) {
        builder.Add(timeMs, showtime, numbers);
        return ++count % 4096 != 0 || every(builder);
    });
}

// Builds a recording's summary anew from its samples, inside the caller's transaction, and returns
// the builder so that it can go on with later samples. `goOn` is asked after each 4096 samples;
// without one the work runs to its end.
std::optional<CSummaryBuilder> CHistoryStore::Summarize(int64_t recordingId, const std::function<bool()>& goOn) {
    {
        // Replacing alone would not do: a bucket whose samples have all been pruned gets no new
        // row to replace it.
        CStatement clear(m_db, "DELETE FROM summary WHERE recording_id = ?");
        clear.BindInt(1, recordingId);
        if (!clear.Run()) {
            return std::nullopt;
        }
    }
    CSummaryBuilder builder;
    auto every = [&](CSummaryBuilder& partial) {
        if (goOn && !goOn()) {
            m_db.SetError(SQLITE_INTERRUPT, "the summary's building was broken off");
            return false;
        }
        return WriteBuckets(recordingId, partial.TakeClosed());
    };
    // After the last sample come the buckets closed since the last batch, then those still open.
    if (!SummarizeSamples(recordingId, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                          builder, every) ||
        !WriteBuckets(recordingId, builder.TakeClosed()) || !WriteBuckets(recordingId, builder.Open())) {
        return std::nullopt;
    }
    CStatement mark(m_db, "INSERT OR IGNORE INTO summarized (recording_id) VALUES (?)");
    mark.BindInt(1, recordingId);
    if (!mark.Run()) {
        return std::nullopt;
    }
    return builder;
}

// Runs ahead of the COMMIT. The open buckets are written as they stand, while the builder keeps
// them for the samples to come.
bool CHistoryStore::FlushSummary() {
    if (m_liveSummary && !WriteBuckets(m_liveSummary->recordingId, m_liveSummary->builder.Open())) {
        return false;
    }
    for (int64_t id : std::exchange(m_resummarize, {})) {
        std::optional<CSummaryBuilder> builder = Summarize(id);
        if (!builder) {
            return false;
        }
        // Its next samples are summed up as they come again.
        if (!m_liveSummary) {
            m_liveSummary = LiveSummary{id, std::move(*builder)};
        }
    }
    return true;
}

// Sums up the recordings not yet marked in `summarized`, each in a transaction of its own: after a
// stop the finished ones stay, and the next call finds just the rest. A stop while summing up,
// through `goOn` or Interrupt, gives true; another failure gives false.
bool CHistoryStore::BuildSummaries(const std::function<bool()>& goOn) {
    std::vector<int64_t> missing;
    {
        // The newest first: the likeliest to be looked at.
        CStatement query(m_db,
                         "SELECT id FROM recordings WHERE id NOT IN (SELECT recording_id FROM summarized) "
                         "ORDER BY id DESC");
        while (query.Step()) {
            missing.push_back(query.Int(0));
        }
        if (query.Failed()) {
            return false;
        }
    }
    // Keeps the failure, and the recording summed up as it is written, over the rollback.
    auto rollBack = [&] {
        const int code = m_db.ErrorCode();
        std::string error = m_db.Error();
        m_db.Exec("ROLLBACK");
        m_db.SetError(code, error);
    };
    for (int64_t id : missing) {
        if (!BeginWrite()) {
            return false;
        }
        if (!Summarize(id, goOn)) {
            const bool stopped = (m_db.ErrorCode() & 0xFF) == SQLITE_INTERRUPT;
            rollBack();
            return stopped;
        }
        // A plain COMMIT, since CommitWrite would also flush the running summary and the list.
        if (!m_db.Exec("COMMIT")) {
            rollBack();
            return false;
        }
    }
    return true;
}

// Says whether the stored buckets cover the whole recording. Before version 4 there is no table to
// ask, and a failed query reads as not complete.
bool CHistoryStore::SummaryComplete(int64_t recordingId) {
    if (m_state.version < 4) {
        return false;
    }
    CStatement query(m_db, "SELECT 1 FROM summarized WHERE recording_id = ?");
    query.BindInt(1, recordingId);
    return query.Step();
}

// Reads the stored buckets that touch fromMs to toMs. `width` is an index into kSummaryWidthsMs,
// and at() throws when it is out of range. Times are divided by the width to get bucket numbers:
// with a width of 60000 ms, 90000 to 200000 reads buckets 1 to 3.
std::optional<std::vector<SummaryBucket>> CHistoryStore::ReadSummary(int64_t recordingId, size_t width, int64_t fromMs,
                                                                     int64_t toMs) {
    const int64_t w = kSummaryWidthsMs.at(width);
    CStatement query(m_db, "SELECT bucket, " + BucketColumns() +
                               " FROM summary WHERE recording_id = ? AND width_ms = ? AND bucket BETWEEN ? AND ? "
                               "ORDER BY bucket");
    query.BindInt(1, recordingId);
    query.BindInt(2, w);
    query.BindInt(3, fromMs / w);
    query.BindInt(4, toMs / w);
    std::vector<SummaryBucket> buckets;
    while (query.Step()) {
        buckets.push_back(ReadBucket(query, 0));
    }
    if (query.Failed()) {
        return std::nullopt;
    }
    return buckets;
}

// Builds the buckets from the samples themselves and writes nothing. The builder's rows come in
// several widths, so those of the others are dropped.
std::optional<std::vector<SummaryBucket>> CHistoryStore::ReduceSamples(int64_t recordingId, size_t width,
                                                                       int64_t fromMs, int64_t toMs) {
    // The range is widened to full buckets below: with a width of 60000 ms, 90000 to 200000
    // becomes 60000 to 239999.
    const int64_t w = kSummaryWidthsMs.at(width);
    std::vector<SummaryBucket> buckets;
    CSummaryBuilder builder;
    auto take = [&](CSummaryBuilder& partial) {
        for (CSummaryBuilder::Row& row : partial.TakeClosed()) {
            if (row.width == width) {
                buckets.push_back(std::move(row.bucket));
            }
        }
        return true;
    };
    // Whole buckets, as the summary holds them.
    if (!SummarizeSamples(recordingId, fromMs / w * w, (toMs / w + 1) * w - 1, builder, take)) {
        return std::nullopt;
    }
    take(builder);
    for (CSummaryBuilder::Row& row : builder.Open()) {
        if (row.width == width) {
            buckets.push_back(std::move(row.bucket));
        }
    }
    return buckets;
}

// Gives the id of a standard's row in `modes`, adding the row where it is missing. It looks in
// memory, then in the table, then inserts, so a standard that repeats costs no further query.
// m_modeIds is keyed by the 8-bit text, the table by its UTF-8 form.
std::optional<int64_t> CHistoryStore::ModeId(const std::string& mode) {
    if (auto known = m_modeIds.find(mode); known != m_modeIds.end()) {
        return known->second;
    }
    CStatement& find = Statement(m_findMode, "SELECT id FROM modes WHERE mode = ?");
    find.BindText(1, Latin1ToUtf8(mode));
    std::optional<int64_t> id;
    if (find.Step()) {
        id = find.Int(0);
    }
    bool failed = find.Failed();
    find.Reset();
    if (failed) {
        return std::nullopt;
    }
    if (!id) {
        CStatement& insert = Statement(m_insertMode, "INSERT INTO modes (mode) VALUES (?)");
        insert.BindText(1, Latin1ToUtf8(mode));
        if (!insert.Run()) {
            return std::nullopt;
        }
        id = sqlite3_last_insert_rowid(m_db.Handle());
    }
    m_modeIds.emplace(mode, *id);
    return id;
}

// Stores each tone as two bytes, the low one first: 300 (0x012C) becomes 2C 01.
bool CHistoryStore::AddBits(int64_t recordingId, const BitTable& table) {
    CStatement& insert =
        Statement(m_insertBits, "INSERT INTO bit_tables (recording_id, time_ms, tones) VALUES (?, ?, ?)");
    std::vector<uint8_t> tones;
    tones.reserve(table.bits.size() * 2);
    for (uint16_t bits : table.bits) {
        tones.push_back(static_cast<uint8_t>(bits & 0xFF));
        tones.push_back(static_cast<uint8_t>(bits >> 8));
    }
    insert.BindInt(1, recordingId);
    insert.BindInt(2, table.timeMs);
    insert.BindBlob(3, tones);
    return insert.Run();
}

// Adds to the sample count and moves the end forward; max() keeps the stored end where endMs is
// older. AddSample does not touch this row, so the caller has to pass the number of samples it
// added.
bool CHistoryStore::UpdateRecording(int64_t recordingId, int64_t endMs, int64_t addedSamples) {
    CStatement& update =
        Statement(m_updateRecording,
                  "UPDATE recordings SET end_ms = max(end_ms, ?), sample_count = sample_count + ? WHERE id = ?");
    update.BindInt(1, endMs);
    update.BindInt(2, addedSamples);
    update.BindInt(3, recordingId);
    return update.Run();
}

// Removes what is older than the cutoff (a time equal to it stays) in one transaction, then gives
// the space back. None means that nothing was removed.
std::optional<CHistoryStore::PruneResult> CHistoryStore::Prune(int64_t cutoffMs) {
    PruneResult result;
    auto run = [&](std::string_view sql, int64_t* changes) {
        CStatement statement(m_db, sql);
        statement.BindInt(1, cutoffMs);
        bool ok = statement.Run();
        if (ok && changes != nullptr) {
            *changes = sqlite3_changes64(m_db.Handle());
        }
        return ok;
    };
    if (!BeginWrite()) {
        return std::nullopt;
    }
    // The recordings that keep some of their time: their summaries follow what is left.
    std::vector<int64_t> straddling;
    // Runs after the removals, so that deleted recordings are not listed, and before the UPDATE,
    // which leaves no start_ms below the cutoff.
    auto findStraddling = [&] {
        CStatement query(m_db, "SELECT id FROM recordings WHERE start_ms < ?1");
        query.BindInt(1, cutoffMs);
        while (query.Step()) {
            straddling.push_back(query.Int(0));
        }
        return !query.Failed();
    };
    auto summarize = [&] {
        for (int64_t id : straddling) {
            std::optional<CSummaryBuilder> builder = Summarize(id);
            if (!builder) {
                return false;
            }
            // The running builder was fed samples that are now gone, and its open buckets would be
            // written back at the commit.
            if (m_liveSummary && m_liveSummary->recordingId == id) {
                m_liveSummary->builder = std::move(*builder);
            }
        }
        return true;
    };
    // The order counts: samples and bit tables go first, as a recording is removed just when it
    // has none left. In the UPDATE, SQLite's min() of two values is NULL when either is, hence the
    // fallbacks: with a first sample at 2000 and no bit table, min(2000, NULL) is NULL and the
    // next term gives 2000.
    bool ok = run("DELETE FROM samples WHERE time_ms < ?1", &result.removedSamples) &&
              run("DELETE FROM bit_tables WHERE time_ms < ?1", nullptr) &&
              run("DELETE FROM recordings WHERE start_ms < ?1 AND end_ms < ?1 "
                  "AND NOT EXISTS (SELECT 1 FROM samples WHERE recording_id = recordings.id) "
                  "AND NOT EXISTS (SELECT 1 FROM bit_tables WHERE recording_id = recordings.id)",
                  &result.removedRecordings) &&
              findStraddling() &&
              // What is left of a recording that began before the cutoff begins with its oldest
              // sample or table kept (at the cutoff where it kept none but goes on).
              run("UPDATE recordings SET "
                  "start_ms = coalesce(min((SELECT min(time_ms) FROM samples WHERE recording_id = recordings.id), "
                  "(SELECT min(time_ms) FROM bit_tables WHERE recording_id = recordings.id)), "
                  "(SELECT min(time_ms) FROM samples WHERE recording_id = recordings.id), "
                  "(SELECT min(time_ms) FROM bit_tables WHERE recording_id = recordings.id), ?1), "
                  "sample_count = (SELECT count(*) FROM samples WHERE recording_id = recordings.id) "
                  "WHERE start_ms < ?1",
                  nullptr) &&
              summarize();
    if (!ok || !CommitWrite()) {
        RollbackWrite();
        return std::nullopt;
    }
    // The space goes back to the file system; the samples are gone whether or not it does.
    std::string mode;
    {
        CStatement query(m_db, "PRAGMA auto_vacuum");
        if (query.Step()) {
            mode = query.Text(0);
        }
    }
    // 0 means a file without auto_vacuum, which takes the new mode when VACUUM rebuilds it. VACUUM
    // cannot run inside a transaction, so this comes after the commit.
    if (mode == "0") {
        m_db.Exec("PRAGMA auto_vacuum = INCREMENTAL; VACUUM");
    } else {
        m_db.Exec("PRAGMA incremental_vacuum");
    }
    // In WAL mode the smaller state sits in the -wal file at first; the checkpoint carries it into
    // the database and empties the -wal file.
    m_db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    m_db.SetError(0, {});
    return result;
}

std::optional<std::vector<RecordingInfo>> CHistoryStore::ListRecordings() {
    CStatement query(m_db, "SELECT id, start_ms, end_ms, port, sample_count FROM recordings ORDER BY id");
    std::vector<RecordingInfo> recordings;
    while (query.Step()) {
        recordings.push_back({query.Int(0), query.Int(1), query.Int(2), Utf8ToLatin1(query.Text(3)), query.Int(4)});
    }
    if (query.Failed()) {
        return std::nullopt;
    }
    return recordings;
}

std::optional<RecordingInfo> CHistoryStore::FindRecording(int64_t recordingId) {
    CStatement query(m_db, "SELECT id, start_ms, end_ms, port, sample_count FROM recordings WHERE id = ?");
    query.BindInt(1, recordingId);
    if (query.Step()) {
        return RecordingInfo{query.Int(0), query.Int(1), query.Int(2), Utf8ToLatin1(query.Text(3)), query.Int(4)};
    }
    // None has two meanings, and the error tells them apart: an unknown id leaves it cleared, a
    // failed read leaves its own.
    if (!query.Failed()) {
        m_db.SetError(0, {});
    }
    return std::nullopt;
}

// Visits the samples with their texts in time order. The visitor gets the same object for each
// row, so it has to copy what it wants to keep. When it returns false the walk ends early and
// still counts as success.
bool CHistoryStore::ForEachSample(int64_t recordingId, const std::function<bool(const LineSample&)>& visit) {
    CStatement query(m_db, SamplesSql(m_state.version));
    query.BindInt(1, recordingId);
    LineSample sample;
    while (query.Step()) {
        if (!ReadSampleRow(query, m_state.version, sample)) {
            m_db.SetError(SQLITE_CORRUPT, "the sample at " + std::to_string(sample.timeMs) + " is damaged");
            return false;
        }
        if (!visit(sample)) {
            return true;
        }
    }
    return !query.Failed();
}

std::optional<std::vector<LineSample>> CHistoryStore::ReadSamples(int64_t recordingId) {
    std::vector<LineSample> samples;
    if (!ForEachSample(recordingId, [&](const LineSample& sample) {
            samples.push_back(sample);
            return true;
        })) {
        return std::nullopt;
    }
    return samples;
}

// Visits the bit tables in time order under the same rules as the sample visitor: one reused
// object, and a stop by the visitor is a success.
bool CHistoryStore::ForEachBitTable(int64_t recordingId, const std::function<bool(const BitTable&)>& visit) {
    if (m_state.version < 2) {
        return true;  // the first version kept no bit tables
    }
    CStatement query(m_db, "SELECT time_ms, tones FROM bit_tables WHERE recording_id = ? ORDER BY time_ms");
    query.BindInt(1, recordingId);
    BitTable table;
    while (query.Step()) {
        table.timeMs = query.Int(0);
        std::span<const uint8_t> tones = query.Blob(1);
        table.bits.clear();
        // The test on i + 1 leaves out an odd last byte instead of reading past the end. The bytes
        // 2C 01 give 0x2C | (0x01 << 8) = 300.
        for (size_t i = 0; i + 1 < tones.size(); i += 2) {
            table.bits.push_back(static_cast<uint16_t>(tones[i] | (tones[i + 1] << 8)));
        }
        if (!visit(table)) {
            return true;
        }
    }
    return !query.Failed();
}

// The tone count of the recording's longest table, from its length in bytes halved, or 0 where it
// has no tables. This is the number that BitsCsvHeader needs before the first row.
std::optional<size_t> CHistoryStore::LongestBitTable(int64_t recordingId) {
    if (m_state.version < 2) {
        return 0;
    }
    CStatement query(m_db, "SELECT coalesce(max(length(tones)), 0) / 2 FROM bit_tables WHERE recording_id = ?");
    query.BindInt(1, recordingId);
    if (!query.Step()) {
        return std::nullopt;
    }
    return static_cast<size_t>(query.Int(0));
}

std::optional<std::vector<BitTable>> CHistoryStore::ReadBits(int64_t recordingId) {
    std::vector<BitTable> tables;
    if (!ForEachBitTable(recordingId, [&](const BitTable& table) {
            tables.push_back(table);
            return true;
        })) {
        return std::nullopt;
    }
    return tables;
}

// Makes the statement running on this connection fail with SQLITE_INTERRUPT. SQLite allows the
// call from another thread, as long as the connection stays open meanwhile.
void CHistoryStore::Interrupt() {
    sqlite3_interrupt(m_db.Handle());
}

std::optional<SampleSeries> CHistoryStore::ReadSeries(int64_t recordingId) {
    return ReadSeries(recordingId, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

// Reads a range of samples into the same columns that SampleSeries::Append fills. An unknown
// recording gives an empty series, not none.
std::optional<SampleSeries> CHistoryStore::ReadSeries(int64_t recordingId, int64_t fromMs, int64_t toMs) {
    SampleSeries series;
    const bool whole = fromMs == std::numeric_limits<int64_t>::min() && toMs == std::numeric_limits<int64_t>::max();
    // The stored count just sizes the vectors ahead; without a recording row they grow as needed.
    // For a part of the range it would reserve too much, so it is not looked up.
    if (std::optional<RecordingInfo> info = whole ? FindRecording(recordingId) : std::nullopt) {
        const auto expected = static_cast<size_t>(info->samples);
        series.timeMs.reserve(expected);
        series.showtime.reserve(expected);
        for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
            series.numbers[i].reserve(expected);
        }
    }
    const bool read =
        ForEachSample(recordingId, fromMs, toMs, [&](int64_t timeMs, bool showtime, const SampleNumbers& numbers) {
            series.timeMs.push_back(timeMs);
            series.showtime.push_back(showtime ? 1 : 0);
            for (size_t i = kMarkerCount; i < kStatsKeys.size(); ++i) {
                series.numbers[i].push_back(numbers[i]);
            }
            return true;
        });
    if (!read) {
        return std::nullopt;
    }
    return series;
}

}  // namespace xdsl
