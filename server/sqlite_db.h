#pragma once
// The SQLite back end of the storage interface: one connection to a database file. Every
// value reaches SQL through a bound parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/db.h"

struct sqlite3;

namespace MbServer {

class SqliteDb : public DbConnection {
public:
  explicit SqliteDb(const std::string& path);
  ~SqliteDb() override;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  DbBackend Backend() const override { return DbBackend::Sqlite; }
  void Exec(const char* sql) override;
  std::unique_ptr<DbStatementImpl> Prepare(const char* sql) override;
  void Begin() override { Exec("BEGIN IMMEDIATE"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  void SetBusyTimeout(int milliseconds) override;
  void Ping() override;
  sqlite3* Handle() const { return _db; }

private:
  sqlite3* _db = nullptr;
};

} // namespace MbServer
