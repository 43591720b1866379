#pragma once
// A school server on a free loopback port over a fresh database in a temporary folder, with a
// clock the test steps and fast password hashing.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "server/postgres_db.h"
#include "server/school_server.h"

namespace MbServer {
inline void PrintTo(DbBackend backend, std::ostream* out) { *out << (backend == DbBackend::Sqlite ? "SQLite" : "PostgreSQL"); }
} // namespace MbServer

namespace MbServer::Test {

inline const char* kSchool = "햇살 초등학교";

// The tests open PostgreSQL addresses as the server's executable does, which registers the back
// end at its start.
inline const bool kPostgresBackend = (UsePostgresBackend(), true);

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mb-school-XXXXXX").string();
    _path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  const std::filesystem::path& Path() const { return _path; }

private:
  std::filesystem::path _path;
};

// The address of the PostgreSQL server that the test run started (tools/pg-dev.sh, through the
// CTest fixture that writes it to the file MB_POSTGRES_URL_FILE names); empty, with a failure,
// when there is none.
inline std::string PostgresClusterAddress() {
  const char* file = std::getenv("MB_POSTGRES_URL_FILE");
  if (!file || !*file) {
    ADD_FAILURE() << "MB_POSTGRES_URL_FILE is not set: run the PostgreSQL tests through ctest, which starts the server";
    return {};
  }
  std::ifstream in(file);
  std::string url;
  std::getline(in, url);
  if (url.empty()) ADD_FAILURE() << "no PostgreSQL address in " << file << " (did tools/pg-dev.sh start fail?)";
  return url;
}

// A fresh database for one test: a file in the test's folder, or a schema of its own in the
// run's PostgreSQL server, dropped at the end.
class TestDatabase {
public:
  TestDatabase(DbBackend backend, const std::filesystem::path& dir) {
    if (backend == DbBackend::Sqlite) {
      _address = (dir / "school.db").string();
      return;
    }
    _cluster = PostgresClusterAddress();
    if (_cluster.empty()) return;
    std::random_device random;
    _schema = "t_" + std::to_string(random()) + "_" + std::to_string(random());
    OpenDatabase(_cluster)->Exec(("CREATE SCHEMA " + _schema).c_str());
    _address = _cluster + (_cluster.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + _schema;
  }
  ~TestDatabase() {
    if (_schema.empty()) return;
    try {
      OpenDatabase(_cluster)->Exec(("DROP SCHEMA " + _schema + " CASCADE").c_str());
    } catch (const std::exception&) {
      // The server went first; its folder goes with it.
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Address() const { return _address; }

private:
  std::string _address;
  std::string _cluster;
  std::string _schema;
};

inline std::string BackendName(const ::testing::TestParamInfo<DbBackend>& info) {
  return info.param == DbBackend::Sqlite ? "Sqlite" : "Postgres";
}

// Every storage test runs on both back ends; CTest runs the PostgreSQL half with the server
// it starts (label "postgres").
#define MB_ON_BOTH_BACKENDS(Fixture) \
  INSTANTIATE_TEST_SUITE_P(Backends, Fixture, ::testing::Values(DbBackend::Sqlite, DbBackend::Postgres), BackendName)

class ServerFixture : public ::testing::Test {
protected:
  virtual DbBackend Backend() const { return DbBackend::Sqlite; }

  void SetUp() override {
    _database = std::make_unique<TestDatabase>(Backend(), _dir.Path());
    ASSERT_FALSE(_database->Address().empty());
    ServerOptions options;
    options.dbPath = _database->Address();
    options.threads = 4;
    options.db = DbOptions();
    options.log = [this](std::string_view line) {
      std::lock_guard lock(_logMutex);
      _log += std::string(line) + "\n";
    };
    Adjust(options);
    _server = SchoolServer::Start(options);
    ASSERT_NE(_server, nullptr);
    SchoolDb& db = _server->Db();
    db.AddSchool(kSchool);
    db.AddSchool("달빛 초등학교");
    db.SetClosing("달빛 초등학교", "22:00", "07:00");
    db.AddStudent("kid1", "pw-one", {kSchool, "김하늘", 4, 1});
    db.AddStudent("kid2", "pw-two", {kSchool, "이바다", 5, 2});
    db.AddStudent("night", "pw-night", {"달빛 초등학교", "박별", 3, 7});
    db.SetGuest("guest", "guest-pass-13");
    _client = std::make_unique<httplib::Client>("127.0.0.1", _server->Port());
  }

  // Lets a test change the server's options before it starts.
  virtual void Adjust(ServerOptions&) {}

  SchoolDbOptions DbOptions() {
    SchoolDbOptions o;
    o.fastHashForTests = true;
    std::atomic<std::int64_t>* now = &_now;
    o.clock = [now] { return now->load(); };
    return o;
  }

  // Posts a form to "/api/" + path and returns the parsed answer (null when not JSON).
  nlohmann::json Post(const std::string& path, const std::string& form) {
    auto res = _client->Post(("/api/" + path).c_str(), form, "application/x-www-form-urlencoded");
    if (!res) return nullptr;
    _lastStatus = res->status;
    return nlohmann::json::parse(res->body, nullptr, false);
  }

  struct Session {
    std::string uuid;
    std::string userNo;
  };
  Session LoginAs(const std::string& id, const std::string& pw) {
    nlohmann::json login = Post("game/login", "gameNo=13&loginId=" + id + "&loginPw=" + pw);
    EXPECT_EQ(login.value("code", 0), 1) << login.dump();
    std::string uuid = login["data"].value("uuid", "");
    nlohmann::json info = Post("game/userInfo", "gameNo=13&uuid=" + uuid);
    EXPECT_EQ(info.value("code", 0), 1) << info.dump();
    return {uuid, info["data"].value("userNo", "")};
  }

  void Advance(std::int64_t seconds) { _now += seconds; }

  std::string Log() {
    std::lock_guard lock(_logMutex);
    return _log;
  }

  // Before the server, which logs until it is gone.
  std::mutex _logMutex;
  std::string _log;
  TempDir _dir;
  std::unique_ptr<TestDatabase> _database;
  std::atomic<std::int64_t> _now{1'800'000'000};
  std::unique_ptr<SchoolServer> _server;
  std::unique_ptr<httplib::Client> _client;
  int _lastStatus = 0;
};

// A server fixture run once per back end.
class BackendServerFixture : public ServerFixture, public ::testing::WithParamInterface<DbBackend> {
protected:
  DbBackend Backend() const override { return GetParam(); }
};

} // namespace MbServer::Test
