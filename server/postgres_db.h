#pragma once
// The PostgreSQL back end of the storage interface: one connection to a database that several
// server instances share. A connection that breaks (the database restarted, the network
// dropped) fails its statement as unavailable and connects again on the next one.

#include <memory>
#include <string>

#include "server/db.h"

namespace MbServer {

class PostgresDb : public DbConnection {
public:
  explicit PostgresDb(const std::string& address);
  ~PostgresDb() override;
  PostgresDb(const PostgresDb&) = delete;
  PostgresDb& operator=(const PostgresDb&) = delete;

  DbBackend Backend() const override { return DbBackend::Postgres; }
  void Exec(const char* sql) override;
  std::unique_ptr<DbStatementImpl> Prepare(const char* sql) override;
  void Begin() override;
  void Commit() override;
  void Rollback() override;
  void LockSchema() override;
  void Ping() override;

  // The library's connection and the one channel its statements go through.
  struct Link;
  // For the statements: the channel, connected when it is not. Throws DbError.
  Link& Channel();
  // Turns a library failure into a DbError, forgetting a connection that broke.
  [[noreturn]] void Fail(const std::exception& e);

private:
  void Connect();
  std::string _address;
  std::unique_ptr<Link> _channel;
  bool _inTransaction = false;
};

// Lets OpenDatabase open "postgresql://..." addresses in this program (see server/db_backends.h).
void UsePostgresBackend();

} // namespace MbServer
