// Several server instances on one database, the schema's versions, and the health path a load
// balancer asks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/child_record.h"
#include "server/game_api.h"
#include "server/secrets.h"
#include "server/sqlite_db.h"
#include "server/login_throttle.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

using nlohmann::json;

std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

std::string RecordWithScore(int score) {
  return json{{"blocks", {20, 50, 15, 15}}, {"pieces", json::array()}, {"placed", json::array()}, {"score", score},
              {"stars", json::object()}}
      .dump();
}

// Two instances of the server, as a district runs them behind its load balancer.
class TwoInstancesTest : public BackendServerFixture {
protected:
  void SetUp() override {
    BackendServerFixture::SetUp();
    ServerOptions options;
    options.dbPath = _database->Address();
    options.threads = 4;
    options.db = DbOptions();
    _second = SchoolServer::Start(options);
    ASSERT_NE(_second, nullptr);
    _secondClient = std::make_unique<httplib::Client>("127.0.0.1", _second->Port());
  }
  void TearDown() override {
    _secondClient.reset();
    _second.reset();
  }

  json PostTo(httplib::Client& client, const std::string& path, const std::string& form) {
    auto res = client.Post(("/api/" + path).c_str(), form, "application/x-www-form-urlencoded");
    return res ? json::parse(res->body, nullptr, false) : json();
  }
  json Save(httplib::Client& client, const Session& s, std::int64_t revision, int score) {
    return PostTo(client, "game/record/save",
                  "gameNo=13&userNo=" + s.userNo + "&uuid=" + s.uuid + "&revision=" + std::to_string(revision) +
                      "&record=" + Encode(RecordWithScore(score)));
  }

  std::unique_ptr<SchoolServer> _second;
  std::unique_ptr<httplib::Client> _secondClient;
};
MB_ON_BOTH_BACKENDS(TwoInstancesTest);

TEST_P(TwoInstancesTest, EitherInstanceAnswersForASessionAndAStaleSaveIsRefusedAcrossThem) {
  Session kid = LoginAs("kid1", "pw-one"); // through the first instance
  httplib::Client& a = *_client;
  httplib::Client& b = *_secondClient;
  json info = PostTo(b, "game/userInfo", "gameNo=13&uuid=" + kid.uuid);
  ASSERT_EQ(info.value("code", 0), 1) << info.dump();
  EXPECT_EQ(PostTo(b, "game/over", "gameNo=13&userNo=" + kid.userNo + "&uuid=" + kid.uuid).value("code", 0), 1);

  json first = Save(a, kid, 0, 100);
  ASSERT_EQ(first.value("code", 0), 1) << first.dump();
  EXPECT_EQ(first["data"].value("revision", 0), 1);
  // The other instance knows the new revision at once: a save built on the old one is stale.
  json stale = Save(b, kid, 0, 999);
  EXPECT_EQ(stale.value("code", 0), -1) << stale.dump();
  EXPECT_EQ(stale["data"].value("revision", 0), 1);
  EXPECT_EQ(stale["data"]["record"].value("score", 0), 100) << stale.dump();
  EXPECT_EQ(Save(b, kid, 1, 200).value("code", 0), 1);

  // Saves on one revision through both instances at once: exactly one is stored.
  constexpr int kTries = 16;
  std::atomic<int> stored{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kTries; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", (i % 2 ? _second : _server)->Port());
      json answer = Save(client, kid, 2, 300 + i);
      if (answer.value("code", 0) == 1) ++stored;
      else if (answer.contains("data") && answer["data"].value("revision", 0) == 3) ++refused;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(stored.load(), 1);
  EXPECT_EQ(refused.load(), kTries - 1);
  json loaded = PostTo(a, "game/record/load", "gameNo=13&userNo=" + kid.userNo + "&uuid=" + kid.uuid);
  EXPECT_EQ(loaded["data"].value("revision", 0), 3) << loaded.dump();
}

TEST_P(TwoInstancesTest, SignInSlowDownsAndTeacherSessionsHoldOnEveryInstance) {
  // Failures through one instance hold back the next try through the other.
  for (int i = 0; i < 6; ++i) PostTo(*_client, "game/login", "gameNo=13&loginId=kid1&loginPw=wrong");
  EXPECT_EQ(PostTo(*_secondClient, "game/login", "gameNo=13&loginId=kid1&loginPw=pw-one").value("error", ""),
            ErrorText::kTooManyTries);
  Advance(120);
  EXPECT_EQ(PostTo(*_secondClient, "game/login", "gameNo=13&loginId=kid1&loginPw=pw-one").value("code", 0), 1);

  _server->Teachers().AddTeacher(kSchool, "teacher1", "Teacher-Secret-1");
  std::optional<Teacher> teacher = _second->Teachers().CheckPassword("teacher1", "Teacher-Secret-1");
  ASSERT_TRUE(teacher);
  const std::string token = _second->Teachers().OpenSession(teacher->id);
  std::optional<Teacher> seen = _server->Teachers().SessionTeacher(token);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->school, kSchool);
  _server->Teachers().CloseSession(token);
  EXPECT_FALSE(_second->Teachers().SessionTeacher(token));
}

// Marks the schema as written by a later server.
void MarkNewerSchema(const std::string& address) {
  auto db = OpenDatabase(address);
  DbStatement(*db, "INSERT INTO schema_version(version, name, applied_at) VALUES (?1, 'later', 0)")
      .Bind(1, LatestSchemaVersion(db->Backend()) + 1)
      .Run();
}

class SchemaTest : public ::testing::TestWithParam<DbBackend> {
protected:
  TempDir _dir;
  TestDatabase _database{GetParam(), _dir.Path()};
};
MB_ON_BOTH_BACKENDS(SchemaTest);

TEST_P(SchemaTest, MigrationsRunOnceAndANewerSchemaIsRefused) {
  { SchoolDb first(_database.Address()); }
  // A second start finds everything in place and applies nothing twice.
  {
    SchoolDb again(_database.Address());
    again.AddSchool(kSchool);
    auto db = OpenDatabase(_database.Address());
    DbStatement versions(*db, "SELECT COUNT(*), MAX(version) FROM schema_version");
    ASSERT_TRUE(versions.Step());
    EXPECT_EQ(versions.Int(0), LatestSchemaVersion(GetParam()));
    EXPECT_EQ(versions.Int(1), LatestSchemaVersion(GetParam()));
  }
  MarkNewerSchema(_database.Address());
  try {
    SchoolDb refused(_database.Address());
    ADD_FAILURE() << "opened a schema newer than it knows";
  } catch (const SchemaTooNewError& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this server knows"), std::string::npos) << e.what();
  }
  std::string log;
  ServerOptions options;
  options.dbPath = _database.Address();
  options.log = [&](std::string_view line) { log += line; };
  EXPECT_EQ(SchoolServer::Start(options), nullptr);
  EXPECT_NE(log.find("newer than this server knows"), std::string::npos) << log;
  // The command line stops with an error too, and changes nothing.
  const std::string err = (_dir.Path() / "err").string();
  const std::string command = std::string("'") + MB_SCHOOL_SERVER_EXE + "' report --db '" + _database.Address() +
                              "' > /dev/null 2> '" + err + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  std::ifstream in(err);
  std::string message((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(message.find("newer than this server knows"), std::string::npos) << message;
}

TEST(SqliteSchemaTest, AFileFromBeforeSchemaVersionsOpensAndKeepsItsData) {
  // The tables as servers wrote them before the schema had versions (user_version 2).
  TempDir dir;
  const std::string path = (dir.Path() / "school.db").string();
  const std::string hash = Secrets::HashPassword("Old-File-Pw", true);
  {
    SqliteDb old(path);
    old.Exec(R"sql(
CREATE TABLE schools(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, closing_start TEXT, closing_end TEXT);
CREATE TABLE students(id INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  name TEXT NOT NULL, grade INTEGER NOT NULL, number INTEGER NOT NULL, school_id INTEGER REFERENCES schools(id),
  is_guest INTEGER NOT NULL DEFAULT 0, CHECK (is_guest = 1 OR school_id IS NOT NULL));
CREATE UNIQUE INDEX students_one_guest ON students(is_guest) WHERE is_guest = 1;
CREATE TABLE sessions(id INTEGER PRIMARY KEY AUTOINCREMENT, uuid_digest BLOB NOT NULL UNIQUE,
  user_digest BLOB NOT NULL UNIQUE, student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL);
CREATE TABLE progress(id INTEGER PRIMARY KEY, student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  grade INTEGER NOT NULL, stage INTEGER NOT NULL, level INTEGER NOT NULL, saved_at INTEGER NOT NULL);
CREATE TABLE play_time(session_id INTEGER PRIMARY KEY, student_id INTEGER NOT NULL REFERENCES students(id)
  ON DELETE CASCADE, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL);
CREATE TABLE records(student_id INTEGER PRIMARY KEY REFERENCES students(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL, body TEXT NOT NULL, score INTEGER NOT NULL, block0 INTEGER NOT NULL,
  block1 INTEGER NOT NULL, block2 INTEGER NOT NULL, block3 INTEGER NOT NULL, pieces INTEGER NOT NULL,
  saved_at INTEGER NOT NULL);
INSERT INTO schools(id, name) VALUES (1, '햇살 초등학교');
INSERT INTO progress(student_id, grade, stage, level, saved_at) VALUES (1, 4, 3, 0, 1800000000);
PRAGMA user_version = 2;
)sql");
    DbStatement(old, "INSERT INTO students(id, login, password_hash, name, grade, number, school_id)"
                     " VALUES (1, 'kid1', ?1, '김하늘', 4, 1, 1)")
        .Bind(1, hash)
        .Run();
  }
  SchoolDbOptions fast;
  fast.fastHashForTests = true;
  SchoolDb db(path, fast);
  std::optional<std::string> uuid = db.Login("kid1", "Old-File-Pw");
  ASSERT_TRUE(uuid);
  EXPECT_EQ(db.UserInfo(*uuid)->lastStage, 3);
  // The tables that came later are there now: teachers, and the sign-in slow-down.
  TeacherStore teachers(path, db);
  teachers.AddTeacher(kSchool, "teacher1", "Teacher-Secret-1");
  LoginThrottle throttle(db, "game");
  throttle.Failed("kid1", "127.0.0.1");
  EXPECT_EQ(db.FailuresOf("game/login", "kid1").failures, 1);
}

// Forwards TCP connections to the PostgreSQL server, so that a test can take the database away
// from a running instance and give it back.
class DatabaseLink {
public:
  explicit DatabaseLink(int target) : _target(target) {}
  ~DatabaseLink() { Cut(); }

  // Listens (again) on `port`, or on a free one for 0; returns it.
  int Open(int port = 0) {
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_listener, 16) != 0) return 0;
    socklen_t len = sizeof addr;
    getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    _running = true;
    _acceptor = std::thread([this] { Accept(); });
    return ntohs(addr.sin_port);
  }

  // Stops listening and drops every forwarded connection.
  void Cut() {
    if (!_running.exchange(false)) return;
    _acceptor.join();
    ::close(_listener);
    for (std::thread& t : _pumps) t.join();
    _pumps.clear();
  }

private:
  void Accept() {
    while (_running) {
      pollfd p{_listener, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(_listener, nullptr, nullptr);
      if (client < 0) continue;
      int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(_target));
      if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      _pumps.emplace_back([this, client, server] { Pump(client, server); });
    }
  }
  void Pump(int a, int b) {
    char buffer[16384];
    while (_running) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0 || ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n) done = true;
      }
      if (done) break;
    }
    ::close(a);
    ::close(b);
  }

  int _target;
  int _listener = -1;
  std::atomic<bool> _running{false};
  std::thread _acceptor;
  std::vector<std::thread> _pumps;
};

class HealthTest : public ::testing::TestWithParam<DbBackend> {};
MB_ON_BOTH_BACKENDS(HealthTest);

TEST_P(HealthTest, HealthzAnswersOnlyWhileTheDatabaseDoes) {
  TempDir dir;
  TestDatabase database(GetParam(), dir.Path());
  std::string address = database.Address();
  std::unique_ptr<DatabaseLink> link;
  int linkPort = 0;
  if (GetParam() == DbBackend::Postgres) {
    // The instance reaches the database through a link the test can cut.
    const size_t host = address.find("127.0.0.1:") + 10;
    const size_t slash = address.find('/', host);
    link = std::make_unique<DatabaseLink>(std::stoi(address.substr(host, slash - host)));
    linkPort = link->Open();
    ASSERT_GT(linkPort, 0);
    address.replace(host, slash - host, std::to_string(linkPort));
  }
  ServerOptions options;
  options.dbPath = address;
  std::unique_ptr<SchoolServer> server = SchoolServer::Start(options);
  ASSERT_NE(server, nullptr);
  httplib::Client client("127.0.0.1", server->Port());
  auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  EXPECT_EQ(health->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  if (!link) return;

  link->Cut();
  health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  // The game's requests get an error status, which makes the game send them again (the load
  // balancer meanwhile sends them to another instance), and this instance keeps running.
  auto login = client.Post("/api/game/login", "gameNo=13&loginId=kid1&loginPw=pw", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 503) << login->body;

  ASSERT_EQ(link->Open(linkPort), linkPort);
  health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200) << "the instance connects again once the database is back";
}

TEST(DatabaseAddressTest, PasswordsNeverShow) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"postgresql://school:Pw-Secret@db.example:5432/mossbrick", "postgresql://school:***@db.example:5432/mossbrick"},
      {"postgres://school@db.example/mossbrick", "postgres://school@db.example/mossbrick"},
      {"postgresql://school:a@b@db.example/mossbrick", "postgresql://school:***@db.example/mossbrick"},
      {"postgresql://db.example/mossbrick?user=school&password=Pw-Secret&sslmode=require",
       "postgresql://db.example/mossbrick?user=school&password=***&sslmode=require"},
      {"/var/lib/mossbrick/school.db", "/var/lib/mossbrick/school.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownAddress(c.address), c.shown);
  // A database that does not answer is named without its password.
  try {
    SchoolDb db("postgresql://school:Pw-Secret@127.0.0.1:1/mossbrick?connect_timeout=5");
    ADD_FAILURE() << "connected to a closed port";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.IsUnavailable());
    EXPECT_EQ(std::string(e.what()).find("Pw-Secret"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("school:***@127.0.0.1:1"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace MbServer::Test
