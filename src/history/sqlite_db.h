// A thin owner of one SQLite connection and of the statements prepared on it, keeping the text of
// the last failure. The history store is the only user; whoever owns the store owns this, and only
// that one thread uses it (SQLite is built serialised, but a connection is never shared here).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace xdsl {

class CSqliteDb {
  public:
    CSqliteDb() = default;
    ~CSqliteDb();
    CSqliteDb(const CSqliteDb&) = delete;
    CSqliteDb& operator=(const CSqliteDb&) = delete;

    // Opens `path` for reading and writing, creating the file when `create`. False with Error()
    // set when it cannot be opened.
    bool Open(const std::string& path, bool create);
    // Opens `path` for reading only: nothing is written to it. With `immutable` SQLite also makes
    // no shared-memory or write-ahead files beside it (for a folder the user may not write to),
    // trusting that no other process changes the file meanwhile.
    bool OpenReadOnly(const std::string& path, bool immutable);
    // Runs one or more statements that return no rows.
    bool Exec(std::string_view sql);

    sqlite3* Handle() const { return m_db; }
    // The last failure: SQLite's result code (0 for none) and its text.
    int ErrorCode() const { return m_errorCode; }
    const std::string& Error() const { return m_error; }
    // Keeps the connection's current error (after a call that returned a failure code). Where the
    // system call under a failure tells more than SQLite's text (a full disk under the
    // shared-memory file, a folder the user may not enter), its reason is the text.
    bool Fail(int code);
    void SetError(int code, std::string text);

  private:
    bool OpenWith(const std::string& name, int flags);

    sqlite3* m_db = nullptr;
    int m_errorCode = 0;
    std::string m_error;
};

// One prepared statement on a CSqliteDb. Bind indexes count from 1, column indexes from 0, as in
// SQLite. Step returns true for a row, false at the end or on a failure (then Failed() is true and
// the connection's Error() says why).
class CStatement {
  public:
    CStatement(CSqliteDb& db, std::string_view sql);
    ~CStatement();
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    bool Failed() const { return m_failed; }

    void BindInt(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindOptionalDouble(int index, std::optional<double> value);
    void BindText(int index, std::string_view text);
    void BindBlob(int index, std::span<const uint8_t> bytes);
    void BindNull(int index);

    bool Step();
    // Runs a statement that returns no rows; true when it succeeded.
    bool Run();
    // Ready for the next round of binds and steps.
    void Reset();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    double Double(int column) const;
    std::string_view Text(int column) const;
    std::span<const uint8_t> Blob(int column) const;

  private:
    CSqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};

}  // namespace xdsl
