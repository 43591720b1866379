/*
 * Chooses the back end for a database address and brings that database's schema up to date.
 * OpenDatabase builds a SQLite connection itself but reaches PostgreSQL through an opener that
 * must have been registered beforehand. MigrateSchema picks the migration files of the
 * connection's back end, compares their versions with the schema_version table and applies the
 * later ones in a single transaction. ShownAddress masks passwords for messages.
 */
#include "server/db.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "server/db_backends.h"
#include "server/migration_files.h"
#include "server/sqlite_db.h"

namespace MbServer {

namespace {

// The result must equal the backend text of the migration files, or MigrationsOf finds none.
const char* BackendFolder(DbBackend backend) { return backend == DbBackend::Postgres ? "postgresql" : "sqlite"; }

// The PostgreSQL back end lives in a library of its own (mb_school_postgres), which only the
// programs that offer it link and register.
std::atomic<DbOpener> s_postgresOpener{nullptr};

// Points into the list from MigrationFiles() without owning the entry, so that list must outlive
// it.
struct Migration {
  int version = 0;
  const MigrationFile* file = nullptr;
};

// A back end's migrations by version; a file is named NNN_what.sql.
std::vector<Migration> MigrationsOf(DbBackend backend) {
  std::vector<Migration> out;
  const std::string folder = BackendFolder(backend);
  for (const MigrationFile& file : MigrationFiles()) {
    if (folder != file.backend) continue;
    int version = 0;
    // Reads the leading digits: "012_x.sql" goes 0, 1, 12. A name without them stays at 0 and is
    // left out.
    for (const char* p = file.name; *p >= '0' && *p <= '9'; ++p) version = version * 10 + (*p - '0');
    if (version > 0) out.push_back({version, &file});
  }
  std::sort(out.begin(), out.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
  return out;
}

} // namespace

bool IsPostgresAddress(std::string_view address) {
  return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::string ShownAddress(const std::string& address) {
  if (!IsPostgresAddress(address)) return address;
  std::string shown = address;
  const size_t start = shown.find("://") + 3;
  const size_t end = std::min(shown.find_first_of("/?", start), shown.size());
  // The last @ before the path or query ends the password, so one containing @ is covered whole:
  // "ann:a@b@host" becomes "ann:***@host".
  const size_t at = shown.rfind('@', end);
  if (at != std::string::npos && at >= start) {
    const size_t colon = shown.find(':', start);
    // A colon after the @ belongs to the port and is left alone.
    if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
  }
  // A password may also be a parameter of the query part.
  for (size_t from = shown.find('?'); from != std::string::npos && from < shown.size();) {
    const size_t key = from + 1;
    const size_t next = shown.find('&', key);
    const size_t stop = next == std::string::npos ? shown.size() : next;
    if (shown.compare(key, 9, "password=") == 0) shown.replace(key + 9, stop - key - 9, "***");
    // Searched afresh because the replacement may have shifted the text, making the earlier
    // position stale.
    from = shown.find('&', key);
  }
  return shown;
}

void RegisterDbBackend(DbBackend backend, DbOpener open) {
  // Other values are ignored, since OpenDatabase creates the SQLite connection directly.
  if (backend == DbBackend::Postgres) s_postgresOpener.store(open);
}

std::unique_ptr<DbConnection> OpenDatabase(const std::string& address) {
  if (IsPostgresAddress(address)) {
    if (const DbOpener open = s_postgresOpener.load()) return open(address);
    throw DbError("cannot open " + ShownAddress(address) +
                      ": this program has no PostgreSQL back end; give it a SQLite file instead",
                  DbError::Kind::Other);
  }
  return std::make_unique<SqliteDb>(address);
}

int LatestSchemaVersion(DbBackend backend) {
  const std::vector<Migration> all = MigrationsOf(backend);
  return all.empty() ? 0 : all.back().version;
}

void MigrateSchema(DbConnection& db) {
  const std::vector<Migration> all = MigrationsOf(db.Backend());
  const int latest = all.empty() ? 0 : all.back().version;
  DbTransaction tx(db);
  // Taken before the version is read, so that two servers starting together do not both apply the
  // same migration.
  db.LockSchema();
  db.Exec("CREATE TABLE IF NOT EXISTS schema_version("
          "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
  int current = 0;
  {
    // An empty table yields 0, so a new database gets every migration.
    DbStatement q(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    if (q.Step()) current = static_cast<int>(q.Int(0));
  }
  if (current > latest) {
    throw SchemaTooNewError("the database's schema is version " + std::to_string(current) +
                            ", newer than this server knows (version " + std::to_string(latest) +
                            "); run the newer server that wrote it, or restore a backup");
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  DbStatement record(db, "INSERT INTO schema_version(version, name, applied_at) VALUES (?1, ?2, ?3)");
  for (const Migration& m : all) {
    // With the database at 3 and files up to 5, only 4 and 5 run.
    if (m.version <= current) continue;
    try {
      db.Exec(m.file->sql);
    } catch (const DbError& e) {
      // Adds the file's name but keeps the kind, so callers can still tell a busy database from a
      // broken one.
      throw DbError(std::string("schema migration ") + m.file->name + ": " + e.what(), e.GetKind());
    }
    record.Reset().Bind(1, m.version).Bind(2, m.file->name).Bind(3, now).Run();
  }
  // Until here nothing is kept: if 5 fails, 4 is rolled back with it.
  tx.Commit();
}

} // namespace MbServer
