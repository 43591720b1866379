#pragma once
// The school server's one storage interface: a connection to its database, which is either a
// SQLite file (one class on one machine) or a PostgreSQL database shared by several server
// instances (a district). Statements are constant SQL text of this module's callers, with
// numbered parameters written ?1, ?2, ...; every value reaches the database through them.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace MbServer {

enum class DbBackend { Sqlite, Postgres };

// Thrown for a failure of the database itself (cannot open, disk full, constraint broken,
// connection lost).
class DbError : public std::runtime_error {
public:
  enum class Kind { Other, Constraint, Busy, Unavailable };
  DbError(const std::string& what, int code) : std::runtime_error(what), _code(code) {}
  DbError(const std::string& what, Kind kind) : std::runtime_error(what), _code(-1), _kind(kind) {}
  // SQLite's result code; -1 for the other back end.
  int Code() const { return _code; }
  Kind GetKind() const;
  bool IsConstraint() const { return GetKind() == Kind::Constraint; }
  // Another connection holds the lock the statement needed; trying again later may succeed.
  bool IsBusy() const { return GetKind() == Kind::Busy; }
  // The database does not answer (stopped, unreachable, connection lost).
  bool IsUnavailable() const { return GetKind() == Kind::Unavailable; }

private:
  int _code;
  Kind _kind = Kind::Other;
};

// The database holds a schema newer than this program knows; it must not touch it.
class SchemaTooNewError : public DbError {
public:
  SchemaTooNewError(const std::string& what) : DbError(what, Kind::Other) {}
};

// One prepared statement of a connection. Step() returns true while there is a row.
class DbStatementImpl {
public:
  virtual ~DbStatementImpl() = default;
  virtual void Reset() = 0;
  virtual void Bind(int index, std::int64_t value) = 0;
  virtual void Bind(int index, std::string_view text) = 0;
  virtual void BindBlob(int index, std::string_view bytes) = 0;
  virtual void BindNull(int index) = 0;
  virtual bool Step() = 0;
  virtual std::int64_t Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  virtual std::string Blob(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
  // Rows the last finished run inserted, updated or deleted.
  virtual std::int64_t Changes() const = 0;
};

class DbConnection {
public:
  virtual ~DbConnection() = default;
  virtual DbBackend Backend() const = 0;
  // Runs constant SQL without parameters; may hold several statements (schema, settings).
  virtual void Exec(const char* sql) = 0;
  virtual std::unique_ptr<DbStatementImpl> Prepare(const char* sql) = 0;
  // A transaction that writes: SQLite takes the write lock at once, so two writers never both
  // read before either writes.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Inside Begin(): waits until no other connection is changing the schema.
  virtual void LockSchema() {}
  // How long a statement waits for another writer's lock before failing as busy.
  virtual void SetBusyTimeout(int milliseconds) {}
  // A trivial query; throws DbError when the database does not answer.
  virtual void Ping() = 0;
};

// A statement kept and reused by its owner; the calls chain like the prepared statements
// they wrap. Reset() clears the bindings of the last run.
class DbStatement {
public:
  DbStatement(DbConnection& db, const char* sql) : _impl(db.Prepare(sql)) {}
  DbStatement& Reset() {
    _impl->Reset();
    return *this;
  }
  DbStatement& Bind(int index, std::int64_t value) {
    _impl->Bind(index, value);
    return *this;
  }
  DbStatement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  DbStatement& Bind(int index, std::string_view text) {
    _impl->Bind(index, text);
    return *this;
  }
  DbStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  DbStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  DbStatement& BindBlob(int index, std::string_view bytes) {
    _impl->BindBlob(index, bytes);
    return *this;
  }
  DbStatement& BindNull(int index) {
    _impl->BindNull(index);
    return *this;
  }
  bool Step() { return _impl->Step(); }
  // Runs a statement that returns no rows; answers the rows it changed.
  std::int64_t Run() {
    while (Step()) {
    }
    const std::int64_t changed = _impl->Changes();
    _impl->Reset();
    return changed;
  }
  std::int64_t Int(int column) const { return _impl->Int(column); }
  std::string Text(int column) const { return _impl->Text(column); }
  std::string Blob(int column) const { return _impl->Blob(column); }
  bool IsNull(int column) const { return _impl->IsNull(column); }

private:
  std::unique_ptr<DbStatementImpl> _impl;
};

// Commits on Commit(), rolls back when left early (an exception or a failed check).
class DbTransaction {
public:
  explicit DbTransaction(DbConnection& db) : _db(db) { _db.Begin(); }
  ~DbTransaction() {
    if (!_done) {
      try {
        _db.Rollback();
      } catch (...) {
      }
    }
  }
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;
  void Commit() {
    _done = true;
    _db.Commit();
  }

private:
  DbConnection& _db;
  bool _done = false;
};

// "postgresql://..." or "postgres://..." (a connection address); anything else is a SQLite file.
bool IsPostgresAddress(std::string_view address);
// The address as it may be shown or logged: a password in it is replaced by "***".
std::string ShownAddress(const std::string& address);
// Opens a connection: creates a missing SQLite file; throws DbError when it cannot.
std::unique_ptr<DbConnection> OpenDatabase(const std::string& address);
// Brings the schema up to the newest version this program knows, applying the migrations
// of the connection's back end in order inside one transaction. Throws SchemaTooNewError when
// the database has a newer version than any known here.
void MigrateSchema(DbConnection& db);
// The newest schema version of a back end's migrations.
int LatestSchemaVersion(DbBackend backend);

} // namespace MbServer
