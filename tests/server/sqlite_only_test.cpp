// A program that links the school server without the PostgreSQL back end, as the game does:
// SQLite files open as always, and a PostgreSQL address fails with a message that says why
// (and keeps the address's password out of it) instead of reaching a back end that is not there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/db.h"
#include "server/school_db.h"

namespace MbServer::Test {
namespace {

TEST(SqliteOnlyProgram, OpensSqliteAndRefusesPostgresAddresses) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mb_sqlite_only_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = OpenDatabase((dir / "school.db").string());
    EXPECT_EQ(db->Backend(), DbBackend::Sqlite);
    MigrateSchema(*db);
  }
  for (const std::string address : {"postgresql://mossbrick:Db-Secret-9@127.0.0.1:5432/school",
                                    "postgres://127.0.0.1/school?password=Db-Secret-9"}) {
    SCOPED_TRACE(address);
    try {
      OpenDatabase(address);
      ADD_FAILURE() << "a PostgreSQL address opened without the back end";
    } catch (const DbError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("no PostgreSQL back end"), std::string::npos) << what;
      EXPECT_EQ(what.find("Db-Secret-9"), std::string::npos) << what;
    }
    // The store built on it fails the same way, before touching anything.
    EXPECT_THROW(SchoolDb(address, SchoolDbOptions{}), DbError);
  }
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace MbServer::Test
