/*
 * Runs SQL on one SQLite connection and turns SQLite's result codes into DbError exceptions.
 * SqliteDb owns the connection and hands out statements that borrow it; a statement is bound,
 * stepped until Step returns false, and reset before it is bound again. Column readers are valid
 * only after a Step that returned true.
 */
#include "server/sqlite_db.h"

#include <sqlite3.h>

namespace MbServer {

namespace {

[[noreturn]] void Fail(sqlite3* db, int rc, const char* what) {
  std::string message = what;
  message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(message, rc);
}

class SqliteStatement : public DbStatementImpl {
public:
  SqliteStatement(sqlite3* db, const char* sql) : _db(db) {
    // The persistent flag tells SQLite that the statement will be kept and reused. On failure
    // SQLite leaves _stmt null, so the skipped destructor leaks nothing.
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc, "prepare");
  }
  ~SqliteStatement() override { sqlite3_finalize(_stmt); }

  // A reset alone keeps the old bindings; clearing them makes a forgotten parameter NULL instead
  // of the previous run's value.
  void Reset() override {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
  }
  void Bind(int index, std::int64_t value) override { Check(sqlite3_bind_int64(_stmt, index, value)); }
  void Bind(int index, std::string_view text) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may go away
    // before Step.
    Check(sqlite3_bind_text64(_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void BindBlob(int index, std::string_view bytes) override {
    Check(sqlite3_bind_blob64(_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }
  void BindNull(int index) override { Check(sqlite3_bind_null(_stmt, index)); }

  bool Step() override {
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      // The count belongs to the connection and the next write replaces it, so it is kept here.
      // After a SELECT it is still that of an earlier write.
      _changes = sqlite3_changes64(_db);
      return false;
    }
    // Keep the error text before the reset clears it.
    std::string message = std::string("step: ") + sqlite3_errmsg(_db);
    sqlite3_reset(_stmt);
    throw DbError(message, rc);
  }

  std::int64_t Int(int column) const override { return sqlite3_column_int64(_stmt, column); }
  std::string Text(int column) const override {
    const unsigned char* text = sqlite3_column_text(_stmt, column);
    // Ask for the size after the text, because fetching the text may convert the value and change
    // its length. NULL reads as an empty string; IsNull tells the two apart.
    int size = sqlite3_column_bytes(_stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
  }
  std::string Blob(int column) const override {
    const void* bytes = sqlite3_column_blob(_stmt, column);
    int size = sqlite3_column_bytes(_stmt, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
  }
  bool IsNull(int column) const override { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
  std::int64_t Changes() const override { return _changes; }

private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(_db, rc, "bind");
  }
  sqlite3* _db;
  sqlite3_stmt* _stmt = nullptr;
  std::int64_t _changes = 0;
};

} // namespace

DbError::Kind DbError::GetKind() const {
  // A negative code is not SQLite's, so the kind stored in the error counts.
  if (_code < 0) return _kind;
  // The low byte of an extended code is its primary code: 2067 (unique constraint) & 0xff = 19,
  // SQLITE_CONSTRAINT.
  switch (_code & 0xff) {
  case SQLITE_CONSTRAINT: return Kind::Constraint;
  case SQLITE_BUSY:
  case SQLITE_LOCKED: return Kind::Busy;
  default: return Kind::Other;
  }
}

void SqliteDb::SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(_db, milliseconds); }

SqliteDb::SqliteDb(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &_db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "cannot open database " + path + ": " +
                          (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
    // A failed open can still leave a handle, and the destructor does not run after a throwing
    // constructor. The message is copied first because it lives in the handle.
    sqlite3_close(_db);
    _db = nullptr;
    throw DbError(message, rc);
  }
  sqlite3_extended_result_codes(_db, 1);
  // The teacher's command-line tool may write while the server runs; wait for the other
  // writer instead of failing at once.
  sqlite3_busy_timeout(_db, 5000);
}

// With close_v2, a connection that still has statements is released when the last of them is
// finalized.
SqliteDb::~SqliteDb() { sqlite3_close_v2(_db); }

void SqliteDb::Exec(const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError(message, rc);
  }
}

std::unique_ptr<DbStatementImpl> SqliteDb::Prepare(const char* sql) { return std::make_unique<SqliteStatement>(_db, sql); }

void SqliteDb::Ping() {
  // Counting the schema's rows makes SQLite read the database itself, which a constant SELECT
  // would not.
  SqliteStatement ping(_db, "SELECT COUNT(*) FROM sqlite_schema");
  ping.Step();
}

} // namespace MbServer
