#include "history/history_schema.h"

#include <array>
#include <string>

#include <sqlite3.h>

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

constexpr std::array<std::string_view, kHistorySchemaVersion> kMigrations = {kVersion1, kVersion2};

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
