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

} // namespace

bool DbError::IsConstraint() const { return (_code & 0xff) == SQLITE_CONSTRAINT; }

bool DbError::IsBusy() const { return (_code & 0xff) == SQLITE_BUSY || (_code & 0xff) == SQLITE_LOCKED; }

void SqliteDb::SetBusyTimeout(int milliseconds) { sqlite3_busy_timeout(_db, milliseconds); }

SqliteDb::SqliteDb(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &_db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "cannot open database " + path + ": " +
                          (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
    sqlite3_close(_db);
    _db = nullptr;
    throw DbError(message, rc);
  }
  sqlite3_extended_result_codes(_db, 1);
  // The teacher's command-line tool may write while the server runs; wait for the other
  // writer instead of failing at once.
  sqlite3_busy_timeout(_db, 5000);
}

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

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : _db(db) {
  int rc = sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr);
  if (rc != SQLITE_OK) Fail(db.Handle(), rc, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(_stmt); }

SqliteStatement& SqliteStatement::Reset() {
  sqlite3_reset(_stmt);
  sqlite3_clear_bindings(_stmt);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(_stmt, index, value);
  if (rc != SQLITE_OK) Fail(_db.Handle(), rc, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text64(_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) Fail(_db.Handle(), rc, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
  int rc = sqlite3_bind_blob64(_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Fail(_db.Handle(), rc, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  int rc = sqlite3_bind_null(_stmt, index);
  if (rc != SQLITE_OK) Fail(_db.Handle(), rc, "bind");
  return *this;
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Keep the error text before the reset clears it.
  std::string message = std::string("step: ") + sqlite3_errmsg(_db.Handle());
  sqlite3_reset(_stmt);
  throw DbError(message, rc);
}

void SqliteStatement::Run() {
  while (Step()) {
  }
  sqlite3_reset(_stmt);
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(_stmt, column); }

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(_stmt, column);
  int size = sqlite3_column_bytes(_stmt, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::string SqliteStatement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(_stmt, column);
  int size = sqlite3_column_bytes(_stmt, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

} // namespace MbServer
