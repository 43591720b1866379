#pragma once
// A thin owner of one SQLite connection and its prepared statements. Every value reaches SQL
// through a bound parameter; the text of a statement is always a constant of this module.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace MbServer {

// Thrown for a failure of the database itself (cannot open, disk full, constraint broken).
class DbError : public std::runtime_error {
public:
  DbError(const std::string& what, int code) : std::runtime_error(what), _code(code) {}
  int Code() const { return _code; }
  bool IsConstraint() const;
  // Another connection holds the lock the statement needed.
  bool IsBusy() const;

private:
  int _code;
};

class SqliteStatement;

class SqliteDb {
public:
  explicit SqliteDb(const std::string& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs constant SQL without parameters (schema, pragmas, transaction control).
  void Exec(const char* sql);
  // How long a statement waits for another writer's lock before failing as busy.
  void SetBusyTimeout(int milliseconds);
  sqlite3* Handle() const { return _db; }

private:
  sqlite3* _db = nullptr;
};

// One prepared statement; Step() returns true while there is a row. Reset() happens on Bind
// after a finished run, so a statement can be kept and reused.
class SqliteStatement {
public:
  SqliteStatement(SqliteDb& db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Reset();
  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& BindBlob(int index, std::string_view bytes);
  SqliteStatement& BindNull(int index);

  bool Step();
  // Runs a statement that returns no rows.
  void Run();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;
  bool IsNull(int column) const;

private:
  SqliteDb& _db;
  sqlite3_stmt* _stmt = nullptr;
};

} // namespace MbServer
