/*
 * Wraps SQLite's C calls so that failures end up as a code and a text on the CSqliteDb. Both ways
 * of opening go through OpenWith, and a CStatement reports its prepare and step failures to the
 * connection it was made on. A statement is used in rounds: bind, Step until it returns false,
 * read columns while it returns true, then Reset; Run does the step and reset for statements
 * without rows. The error is not cleared by a later success, so it means something only after a
 * call that failed.
 */
#include "history/sqlite_db.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace xdsl {
namespace {

// `path` as a "file:" URI: every byte but the plain ones percent-encoded, so that no name can
// carry query parameters of its own.
std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::strchr("/-._~", c) != nullptr) {
            uri += c;
        } else {
            // A '?' is byte 0x3F and becomes "%3F"; a space becomes "%20".
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

// The text of a failure: SQLite's, or the system's reason where that names the cause better.
std::string FailureText(sqlite3* db, int code) {
    // SQLite gives no handle when it cannot allocate one; the code alone then names the failure.
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int systemError = db ? sqlite3_system_errno(db) : 0;
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xFF is 10, SQLITE_IOERR.
    int primary = code & 0xFF;
    if (systemError == 0 || (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR && primary != SQLITE_FULL)) {
        return text;
    }
    if (systemError == ENOSPC || systemError == EDQUOT) {
        return "the disk is full (" + std::string(std::strerror(systemError)) + ")";
    }
    // Only the open and I/O failures get the system's reason appended; SQLITE_FULL keeps SQLite's
    // own text.
    if (primary != SQLITE_FULL) {
        return text + ": " + std::strerror(systemError);
    }
    return text;
}

}  // namespace

CSqliteDb::~CSqliteDb() {
    // Statements are finalised by their owners first; close_v2 copes with any left over.
    sqlite3_close_v2(m_db);
}

bool CSqliteDb::Open(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    return OpenWith(path, flags);
}

bool CSqliteDb::OpenReadOnly(const std::string& path, bool immutable) {
    // SQLITE_OPEN_URI makes SQLite parse the name as a URI; without it immutable=1 could be taken
    // as part of a file name. Open passes its path unencoded and leaves the flag out.
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    return OpenWith(FileUri(path) + (immutable ? "?immutable=1" : ""), flags);
}

bool CSqliteDb::OpenWith(const std::string& name, int flags) {
    // Opening again replaces the earlier connection; closing a null handle does nothing.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the error text, so the text is
        // read before the handle is closed.
        SetError(rc, FailureText(m_db, rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

bool CSqliteDb::Exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    std::string text(sql);
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(rc);
}

bool CSqliteDb::Fail(int code) {
    SetError(code, FailureText(m_db, code));
    return false;
}

void CSqliteDb::SetError(int code, std::string text) {
    m_errorCode = code;
    m_error = std::move(text);
}

CStatement::CStatement(CSqliteDb& db, std::string_view sql) : m_db(db) {
    // The length is passed, so `sql` need not be terminated. With no tail pointer, anything after
    // the first statement is ignored. The persistent flag tells SQLite that the statement will be
    // kept and reused.
    int rc = sqlite3_prepare_v3(db.Handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_db.Fail(rc);
        m_failed = true;
        m_stmt = nullptr;
    }
}

CStatement::~CStatement() {
    sqlite3_finalize(m_stmt);
}

void CStatement::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void CStatement::BindDouble(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
}

void CStatement::BindOptionalDouble(int index, std::optional<double> value) {
    value ? BindDouble(index, *value) : BindNull(index);
}

void CStatement::BindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may go before
    // Step.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void CStatement::BindBlob(int index, std::span<const uint8_t> bytes) {
    // A zero-length blob is bound as such, not as NULL.
    sqlite3_bind_blob(m_stmt, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void CStatement::BindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
}

bool CStatement::Step() {
    // The prepare failed; its error stays on the connection as the constructor left it.
    if (m_stmt == nullptr) {
        m_failed = true;
        return false;
    }
    int rc = sqlite3_step(m_stmt);
    m_failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (m_failed) {
        m_db.Fail(rc);
    }
    return rc == SQLITE_ROW;
}

bool CStatement::Run() {
    Step();
    bool ok = !m_failed;
    Reset();
    return ok;
}

// SQLite keeps bindings across a reset. Clearing them makes a parameter not bound in the next
// round NULL instead of the previous round's value.
void CStatement::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool CStatement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t CStatement::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double CStatement::Double(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

// The view points into SQLite's memory: copy it before the next Step, Reset or the statement's
// end. The text is fetched before its size, because fetching may convert the value and change its
// length.
std::string_view CStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

// NULL and a zero-length blob both give an empty span; IsNull tells them apart. The bytes live no
// longer than those of Text.
std::span<const uint8_t> CStatement::Blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    return bytes ? std::span<const uint8_t>(bytes, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::span<const uint8_t>();
}

}  // namespace xdsl
