// The line history's tables and the migrations that bring a database of any older version to
// the current one. The version is SQLite's user_version and the file is marked as the program's
// by its application_id; a database newer than this program, or one that is not the program's,
// is refused rather than changed. Called by the store when it opens a database.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "history/sqlite_db.h"

namespace xdsl {

inline constexpr int kHistorySchemaVersion = 4;
// PRAGMA application_id of the program's databases ("xDSL" in ASCII).
inline constexpr int kHistoryApplicationId = 0x7844534C;

// What a database holds, read without writing to it.
struct HistoryDatabaseState {
    enum class Kind {
        Ours,     // a line history of `version` (marked, or unmarked of an earlier release)
        Empty,    // no tables and no marks: a new file a writer may fill
        Foreign,  // another program's database, or the program's of an unknown version
        Newer,    // a line history newer than this program
    };
    Kind kind = Kind::Foreign;
    int version = 0;
    bool marked = false;  // application_id says the program's
};

// None, with db.Error() saying why, when the file cannot be read (not a database, damaged).
std::optional<HistoryDatabaseState> ReadHistoryState(CSqliteDb& db);

// Step i of the list takes a database from version i to i + 1 (0 is an empty file).
std::span<const std::string_view> HistoryMigrations();

// The database's version, or -1 when it cannot be read (not a database, damaged).
int HistorySchemaVersion(CSqliteDb& db);

// Brings the database to `target` (the current version unless a test builds an older one): each
// missing step runs in one transaction together with the new version number and the program's
// mark, so a step is there whole or not at all; a database of the current version that is not
// marked yet is marked. False, with db.Error() saying why, when the database is newer than this
// program, is not a history database, or a step fails (the database is then left as it was).
bool MigrateHistorySchema(CSqliteDb& db, int target = kHistorySchemaVersion);

}  // namespace xdsl
