#include "history/history_schema.h"

#include <array>
#include <string>

#include <sqlite3.h>

#include "history/line_sample.h"
#include "link/latin1_text.h"

namespace xdsl {
namespace {

// Version 1: the recordings (one per connection) and their samples, each value as the tester sent
// it (TEXT, as UTF-8) next to the number read from it (REAL, NULL where it is no number).
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE recordings (
    id INTEGER PRIMARY KEY,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL,
    port TEXT NOT NULL,
    sample_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE samples (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    time_ms INTEGER NOT NULL,
    status TEXT NOT NULL,
    mode TEXT NOT NULL,
    jiaozhi_up TEXT NOT NULL, jiaozhi_up_num REAL,
    jiaozhi_dn TEXT NOT NULL, jiaozhi_dn_num REAL,
    kuaisu_up TEXT NOT NULL, kuaisu_up_num REAL,
    kuaisu_dn TEXT NOT NULL, kuaisu_dn_num REAL,
    max_up TEXT NOT NULL, max_up_num REAL,
    max_dn TEXT NOT NULL, max_dn_num REAL,
    shuaijian_up TEXT NOT NULL, shuaijian_up_num REAL,
    shuaijian_dn TEXT NOT NULL, shuaijian_dn_num REAL,
    zaosheng_up TEXT NOT NULL, zaosheng_up_num REAL,
    zaosheng_dn TEXT NOT NULL, zaosheng_dn_num REAL,
    power_up TEXT NOT NULL, power_up_num REAL,
    power_dn TEXT NOT NULL, power_dn_num REAL,
    inp_up TEXT NOT NULL, inp_up_num REAL,
    inp_dn TEXT NOT NULL, inp_dn_num REAL,
    hec_up TEXT NOT NULL, hec_up_num REAL,
    hec_dn TEXT NOT NULL, hec_dn_num REAL,
    ocd_up TEXT NOT NULL, ocd_up_num REAL,
    ocd_dn TEXT NOT NULL, ocd_dn_num REAL,
    lcd_up TEXT NOT NULL, lcd_up_num REAL,
    lcd_dn TEXT NOT NULL, lcd_dn_num REAL,
    delay_up TEXT NOT NULL, delay_up_num REAL,
    delay_dn TEXT NOT NULL, delay_dn_num REAL,
    PRIMARY KEY (recording_id, time_ms)
) WITHOUT ROWID;
)sql";

// Version 2: the bit tables, at most one a minute, each tone's bits as 16-bit little-endian.
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE bit_tables (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    time_ms INTEGER NOT NULL,
    tones BLOB NOT NULL,
    PRIMARY KEY (recording_id, time_ms)
) WITHOUT ROWID;
)sql";

// Version 3: a quarter smaller. Each value is kept as its number alone where the number's plain
// text (NumberText) gives the tester's text back, as it mostly does; the texts that differ (and
// values that are no number) go together into `texts` (ValueTexts), NULL where there are none.
// The standard is kept once in `modes` and named by its id.
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE modes (
    id INTEGER PRIMARY KEY,
    mode TEXT NOT NULL UNIQUE
);
INSERT INTO modes (mode) SELECT DISTINCT mode FROM samples ORDER BY mode;
CREATE TABLE samples_v3 (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    time_ms INTEGER NOT NULL,
    status TEXT NOT NULL,
    mode_id INTEGER NOT NULL REFERENCES modes(id),
    jiaozhi_up_num REAL,
    jiaozhi_dn_num REAL,
    kuaisu_up_num REAL,
    kuaisu_dn_num REAL,
    max_up_num REAL,
    max_dn_num REAL,
    shuaijian_up_num REAL,
    shuaijian_dn_num REAL,
    zaosheng_up_num REAL,
    zaosheng_dn_num REAL,
    power_up_num REAL,
    power_dn_num REAL,
    inp_up_num REAL,
    inp_dn_num REAL,
    hec_up_num REAL,
    hec_dn_num REAL,
    ocd_up_num REAL,
    ocd_dn_num REAL,
    lcd_up_num REAL,
    lcd_dn_num REAL,
    delay_up_num REAL,
    delay_dn_num REAL,
    texts BLOB,
    PRIMARY KEY (recording_id, time_ms)
) WITHOUT ROWID;
INSERT INTO samples_v3
SELECT recording_id, time_ms, status, (SELECT id FROM modes WHERE modes.mode = samples.mode),
       jiaozhi_up_num,
       jiaozhi_dn_num,
       kuaisu_up_num,
       kuaisu_dn_num,
       max_up_num,
       max_dn_num,
       shuaijian_up_num,
       shuaijian_dn_num,
       zaosheng_up_num,
       zaosheng_dn_num,
       power_up_num,
       power_dn_num,
       inp_up_num,
       inp_dn_num,
       hec_up_num,
       hec_dn_num,
       ocd_up_num,
       ocd_dn_num,
       lcd_up_num,
       lcd_dn_num,
       delay_up_num,
       delay_dn_num,
       history_value_texts(
           jiaozhi_up,
           jiaozhi_dn,
           kuaisu_up,
           kuaisu_dn,
           max_up,
           max_dn,
           shuaijian_up,
           shuaijian_dn,
           zaosheng_up,
           zaosheng_dn,
           power_up,
           power_dn,
           inp_up,
           inp_dn,
           hec_up,
           hec_dn,
           ocd_up,
           ocd_dn,
           lcd_up,
           lcd_dn,
           delay_up,
           delay_dn)
FROM samples;
DROP TABLE samples;
ALTER TABLE samples_v3 RENAME TO samples;
)sql";

// Version 4: the charts' summary (history_summary.h): per recording, bucket width and bucket, the
// samples it holds, the gaps that end in it and each charted quantity's lowest, highest and last
// value. A recording's summary is whole once it is named in `summarized`; the writer builds those
// of older recordings after this step (which leaves them out) and keeps the others as it writes.
constexpr std::string_view kVersion4 = R"sql(
CREATE TABLE IF NOT EXISTS summary (
    recording_id INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
    width_ms INTEGER NOT NULL,
    bucket INTEGER NOT NULL,
    samples INTEGER NOT NULL,
    first_ms INTEGER NOT NULL,
    last_ms INTEGER NOT NULL,
    show_last_ms INTEGER,
    gap_from_ms INTEGER,
    gap_to_ms INTEGER,
    margin_dn_min REAL, margin_dn_max REAL, margin_dn_last REAL,
    margin_up_min REAL, margin_up_max REAL, margin_up_last REAL,
    atten_dn_min REAL, atten_dn_max REAL, atten_dn_last REAL,
    atten_up_min REAL, atten_up_max REAL, atten_up_last REAL,
    rate_dn_min REAL, rate_dn_max REAL, rate_dn_last REAL,
    rate_up_min REAL, rate_up_max REAL, rate_up_last REAL,
    max_rate_dn_min REAL, max_rate_dn_max REAL, max_rate_dn_last REAL,
    max_rate_up_min REAL, max_rate_up_max REAL, max_rate_up_last REAL,
    power_dn_min REAL, power_dn_max REAL, power_dn_last REAL,
    power_up_min REAL, power_up_max REAL, power_up_last REAL,
    hec_dn_min REAL, hec_dn_max REAL, hec_dn_last REAL,
    hec_up_min REAL, hec_up_max REAL, hec_up_last REAL,
    ocd_dn_min REAL, ocd_dn_max REAL, ocd_dn_last REAL,
    ocd_up_min REAL, ocd_up_max REAL, ocd_up_last REAL,
    lcd_dn_min REAL, lcd_dn_max REAL, lcd_dn_last REAL,
    lcd_up_min REAL, lcd_up_max REAL, lcd_up_last REAL,
    PRIMARY KEY (recording_id, width_ms, bucket)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS summarized (
    recording_id INTEGER PRIMARY KEY REFERENCES recordings(id) ON DELETE CASCADE
);
)sql";

constexpr std::array<std::string_view, kHistorySchemaVersion> kMigrations = {kVersion1, kVersion2, kVersion3,
                                                                             kVersion4};

// history_value_texts(text, ...): the 22 numeric values' texts (UTF-8, in key order) as
// ValueTexts keeps them, NULL where the numbers give them all back.
void ValueTextsFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
    LineValues values;
    for (int i = 0; i < count && i + 2 < static_cast<int>(values.size()); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i]));
        values[static_cast<size_t>(i) + 2] =
            Utf8ToLatin1(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(arguments[i]))));
    }
    std::string texts = ValueTexts(values);
    if (texts.empty()) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_blob(context, texts.data(), static_cast<int>(texts.size()), SQLITE_TRANSIENT);
    }
}

std::string MarkSql() {
    return "PRAGMA application_id = " + std::to_string(kHistoryApplicationId) + ";";
}

// Marks the file as the program's where it is not yet (a database of an earlier release).
bool MarkHistory(CSqliteDb& db) {
    CStatement application(db, "PRAGMA application_id");
    if (!application.Step()) {
        return false;
    }
    return application.Int(0) == kHistoryApplicationId || db.Exec(MarkSql());
}

}  // namespace

std::span<const std::string_view> HistoryMigrations() {
    return kMigrations;
}

int HistorySchemaVersion(CSqliteDb& db) {
    CStatement version(db, "PRAGMA user_version");
    if (!version.Ok() || !version.Step()) {
        return -1;
    }
    return static_cast<int>(version.Int(0));
}

std::optional<HistoryDatabaseState> ReadHistoryState(CSqliteDb& db) {
    using Kind = HistoryDatabaseState::Kind;
    HistoryDatabaseState state;
    state.version = HistorySchemaVersion(db);
    CStatement application(db, "PRAGMA application_id");
    CStatement tables(db,
                      "SELECT count(*), "
                      "count(CASE WHEN name IN ('recordings', 'samples') THEN 1 END), "
                      "count(CASE WHEN name = 'bit_tables' THEN 1 END) "
                      "FROM sqlite_schema WHERE type = 'table'");
    if (state.version < 0 || !application.Step() || !tables.Step()) {
        return std::nullopt;
    }
    const int64_t id = application.Int(0);
    state.marked = id == kHistoryApplicationId;
    const int64_t all = tables.Int(0);
    const bool samples = tables.Int(1) == 2;
    const bool bits = tables.Int(2) == 1;
    // Unmarked files of versions 1 and 2 with the tables are the program's, from before the mark.
    const bool known = state.marked ? state.version >= 1 : (id == 0 && state.version >= 1 && state.version <= 2);
    if (id == 0 && state.version == 0 && all == 0) {
        state.kind = Kind::Empty;
    } else if (state.marked && state.version > kHistorySchemaVersion) {
        state.kind = Kind::Newer;
    } else if (known && samples && (state.version < 2 || bits)) {
        state.kind = Kind::Ours;
    }
    return state;
}

bool MigrateHistorySchema(CSqliteDb& db, int target) {
    int rc = sqlite3_create_function(db.Handle(), "history_value_texts", static_cast<int>(kStatsKeys.size()) - 2,
                                     SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ValueTextsFunction, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return db.Fail(rc);
    }
    auto rollBack = [&db] {
        int code = db.ErrorCode();
        std::string error = db.Error();
        db.Exec("ROLLBACK");
        db.SetError(code, error);
        return false;
    };
    for (;;) {
        int version = HistorySchemaVersion(db);
        if (version < 0) {
            return false;
        }
        if (version > kHistorySchemaVersion) {
            db.SetError(SQLITE_MISMATCH, "the history database has version " + std::to_string(version) +
                                             ", newer than this program's " + std::to_string(kHistorySchemaVersion));
            return false;
        }
        if (version >= target) {
            return MarkHistory(db);
        }
        // Another process may be migrating the same file: the version is read again under the
        // write lock, and only the step still missing runs.
        if (!db.Exec("BEGIN IMMEDIATE")) {
            return false;
        }
        version = HistorySchemaVersion(db);
        if (version < 0) {
            return rollBack();
        }
        if (version < target && version <= kHistorySchemaVersion) {
            std::string step = std::string(kMigrations[static_cast<size_t>(version)]) +
                               "PRAGMA user_version = " + std::to_string(version + 1) + ";" + MarkSql();
            if (!db.Exec(step)) {
                return rollBack();
            }
        }
        if (!db.Exec("COMMIT")) {
            return rollBack();
        }
    }
}

}  // namespace xdsl
