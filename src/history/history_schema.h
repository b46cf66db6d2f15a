// The line history's tables and the migrations that bring a database of any older version to
// the current one. The version is SQLite's user_version; a database newer than this program is
// refused rather than changed. Called by the store when it opens a database.
#pragma once

#include <span>
#include <string_view>

#include "history/sqlite_db.h"

namespace xdsl {

inline constexpr int kHistorySchemaVersion = 2;

// Step i of the list takes a database from version i to i + 1 (0 is an empty file).
std::span<const std::string_view> HistoryMigrations();

// The database's version, or -1 when it cannot be read (not a database, damaged).
int HistorySchemaVersion(CSqliteDb& db);

// Brings the database to `target` (the current version unless a test builds an older one): each
// missing step runs in one transaction together with the new version number, so a step is there
// whole or not at all. False, with db.Error() saying why, when the database is newer than this
// program, is not a history database, or a step fails (the database is then left as it was).
bool MigrateHistorySchema(CSqliteDb& db, int target = kHistorySchemaVersion);

}  // namespace xdsl
