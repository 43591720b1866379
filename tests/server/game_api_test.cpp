// The game's four requests against a real server on 127.0.0.1, through the in-process client.

#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "server/game_api.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

using nlohmann::json;

std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

class GameApiTest : public BackendServerFixture {};
MB_ON_BOTH_BACKENDS(GameApiTest);

// The HTTP side, the same whatever the database.
class GameServerTest : public ServerFixture {};

TEST_P(GameApiTest, LoginAnswersEveryKindOfInput) {
  struct Case {
    const char* form;
    int code;
    const char* error; // nullptr: success
  };
  const Case cases[] = {
      {"gameNo=13&loginId=kid1&loginPw=pw-one", 1, nullptr},
      {"loginId=kid1&gameNo=13&loginPw=pw-one", 1, nullptr}, // field order does not matter
      {"gameNo=13&loginId=guest&loginPw=guest-pass-13", 1, nullptr},
      {"gameNo=13&loginId=kid1&loginPw=pw-two", -1, ErrorText::kBadLogin},
      {"gameNo=13&loginId=nobody&loginPw=pw-one", -1, ErrorText::kBadLogin},
      {"gameNo=13&loginId=KID1&loginPw=pw-one", -1, ErrorText::kBadLogin},
      {"gameNo=13&loginId=kid1&loginPw=", -1, ErrorText::kEmptyLogin},
      {"gameNo=13&loginId=kid1", -1, ErrorText::kMissingField},
      {"loginId=kid1&loginPw=pw-one", -1, ErrorText::kMissingField},
      {"gameNo=12&loginId=kid1&loginPw=pw-one", -1, ErrorText::kWrongGame},
      {"gameNo=013&loginId=kid1&loginPw=pw-one", -1, ErrorText::kWrongGame},
      {"gameNo=13&loginId=kid1%27%20OR%20%271%27%3D%271&loginPw=x%27%20OR%20%271%27%3D%271", -1, ErrorText::kBadLogin},
      {"gameNo=13&loginId=kid1%27--&loginPw=%22%3B%20DROP%20TABLE%20students%3B--", -1, ErrorText::kBadLogin},
      {"gameNo=13&loginId=kid%&loginPw=pw-one", -1, ErrorText::kMalformed},
      {"gameNo=13&loginId=kid1%00&loginPw=pw-one", -1, ErrorText::kMalformed},
      {"gameNo=13&loginId=%ff%fe&loginPw=pw-one", -1, ErrorText::kMalformed},
      {"gameNo=13&loginId=kid2&loginId=kid1&loginPw=pw-one", -1, ErrorText::kMalformed},
      {"{\"gameNo\":13,\"loginId\":\"kid1\"}", -1, ErrorText::kMissingField},
      {"", -1, ErrorText::kMissingField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    json answer = Post("game/login", c.form);
    EXPECT_EQ(_lastStatus, 200);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["code"], c.code);
    if (c.error) {
      EXPECT_EQ(answer["error"], c.error);
      EXPECT_FALSE(answer.contains("data"));
    } else {
      EXPECT_EQ(Keys(answer), (std::set<std::string>{"code", "error", "data"}));
      std::string uuid = answer["data"]["uuid"];
      EXPECT_EQ(uuid.size(), 32u);
      EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
  }
  // The injections above left the accounts as they were.
  EXPECT_EQ(_server->Db().Report().size(), 4u);
}

TEST_P(GameApiTest, SessionCarriesClosingPeriodAndLastProgress) {
  Session kid = LoginAs("kid1", "pw-one");
  json info = Post("game/userInfo", "gameNo=13&uuid=" + kid.uuid);
  EXPECT_EQ(Keys(info), (std::set<std::string>{"code", "error", "data", "startTime", "endTime", "lastGrade",
                                              "lastStage", "lastLevel"}));
  EXPECT_EQ(Keys(info["data"]), (std::set<std::string>{"userNo", "uuid", "isGuest"}));
  EXPECT_EQ(info["data"]["uuid"], kid.uuid);
  EXPECT_EQ(info["data"]["isGuest"], false);
  EXPECT_TRUE(info["startTime"].is_null());
  EXPECT_TRUE(info["endTime"].is_null());
  EXPECT_EQ(info["lastGrade"], 0);
  EXPECT_EQ(info["lastStage"], 0);
  EXPECT_EQ(info["lastLevel"], 0);

  EXPECT_EQ(Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&grade=4&stageNum=2&level=0")["code"], 1);
  EXPECT_EQ(Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&grade=5&stageNum=3&level=1")["code"], 1);
  info = Post("game/userInfo", "gameNo=13&uuid=" + kid.uuid);
  EXPECT_EQ(info["lastGrade"], 5);
  EXPECT_EQ(info["lastStage"], 3);
  EXPECT_EQ(info["lastLevel"], 1);
  // A later login restores the same progress.
  Session again = LoginAs("kid1", "pw-one");
  EXPECT_NE(again.uuid, kid.uuid);
  EXPECT_NE(again.userNo, kid.userNo);
  EXPECT_EQ(Post("game/userInfo", "gameNo=13&uuid=" + again.uuid)["lastStage"], 3);

  Session night = LoginAs("night", "pw-night");
  info = Post("game/userInfo", "gameNo=13&uuid=" + night.uuid);
  EXPECT_EQ(info["startTime"], "22:00");
  EXPECT_EQ(info["endTime"], "07:00");
  _server->Db().ClearClosing("달빛 초등학교");
  EXPECT_TRUE(Post("game/userInfo", "gameNo=13&uuid=" + night.uuid)["startTime"].is_null());
}

TEST_P(GameApiTest, SessionsNeverReachAnotherStudent) {
  Session kid1 = LoginAs("kid1", "pw-one");
  Session kid2 = LoginAs("kid2", "pw-two");
  Session guest = LoginAs("guest", "guest-pass-13");
  ASSERT_EQ(Post("game/prog/save", "userNo=" + kid1.userNo + "&gameNo=13&grade=4&stageNum=6&level=0")["code"], 1);

  struct Case {
    std::string path;
    std::string form;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"game/userInfo", "gameNo=13&uuid=" + kid1.userNo, ErrorText::kNoSession},
      {"game/userInfo", "gameNo=13&uuid=00000000000000000000000000000000", ErrorText::kNoSession},
      {"game/userInfo", "gameNo=13&uuid=%27%20OR%201%3D1--", ErrorText::kNoSession},
      {"game/userInfo", "gameNo=13&uuid=", ErrorText::kNoSession},
      {"game/prog/save", "userNo=" + kid1.uuid + "&gameNo=13&grade=4&stageNum=1&level=0", ErrorText::kNoSession},
      {"game/prog/save", "userNo=1&gameNo=13&grade=4&stageNum=1&level=0", ErrorText::kNoSession},
      {"game/prog/save", "userNo=" + guest.userNo + "&gameNo=13&grade=4&stageNum=1&level=0", ErrorText::kGuestSave},
      {"game/over", "userNo=" + kid2.userNo + "&gameNo=13&uuid=" + kid1.uuid, ErrorText::kNoSession},
      {"game/over", "userNo=" + kid1.userNo + "&gameNo=13", ErrorText::kMissingField},
      {"game/over", "userNo=" + kid1.userNo + "&gameNo=14&uuid=" + kid1.uuid, ErrorText::kWrongGame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.form);
    json answer = Post(c.path, c.form);
    EXPECT_EQ(answer["code"], -1);
    EXPECT_EQ(answer["error"], c.error);
  }
  // kid1's saved stage shows neither to kid2 nor to the shared guest account.
  EXPECT_EQ(Post("game/userInfo", "gameNo=13&uuid=" + kid2.uuid)["lastStage"], 0);
  json guestInfo = Post("game/userInfo", "gameNo=13&uuid=" + guest.uuid);
  EXPECT_EQ(guestInfo["data"]["isGuest"], true);
  EXPECT_EQ(guestInfo["lastGrade"], 0);
}

TEST_P(GameApiTest, ProgressSaveRejectsNumbersOutsideTheGame) {
  Session kid = LoginAs("kid1", "pw-one");
  const char* bad[] = {"grade=abc&stageNum=1&level=0", "grade=4.5&stageNum=1&level=0", "grade=&stageNum=1&level=0",
                       "grade=7&stageNum=1&level=0",   "grade=4&stageNum=0&level=0",   "grade=4&stageNum=1&level=-1",
                       "grade=1e3&stageNum=1&level=0", "grade=4%3B%20DROP%20TABLE%20progress&stageNum=1&level=0",
                       "grade=99999999999&stageNum=1&level=0"};
  for (const char* fields : bad) {
    SCOPED_TRACE(fields);
    json answer = Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&" + fields);
    EXPECT_EQ(answer["code"], -1);
    EXPECT_EQ(answer["error"], ErrorText::kBadNumber);
  }
  EXPECT_EQ(Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&grade=6&stageNum=6&level=0")["code"], 1);
  EXPECT_EQ(_server->Db().Report(kSchool).front().saves, 1);
}

TEST_P(GameApiTest, IdleSessionsExpireButPlayingKeepsThemAlive) {
  Session idle = LoginAs("kid1", "pw-one");
  Session playing = LoginAs("kid2", "pw-two");
  for (int minute = 0; minute < 120; ++minute) {
    ASSERT_EQ(Post("game/over", "userNo=" + playing.userNo + "&gameNo=13&uuid=" + playing.uuid)["code"], 1);
    Advance(60);
  }
  EXPECT_EQ(Post("game/userInfo", "gameNo=13&uuid=" + playing.uuid)["code"], 1);
  json answer = Post("game/userInfo", "gameNo=13&uuid=" + idle.uuid);
  EXPECT_EQ(answer["code"], -1);
  EXPECT_EQ(answer["error"], ErrorText::kNoSession);
  EXPECT_EQ(Post("game/over", "userNo=" + idle.userNo + "&gameNo=13&uuid=" + idle.uuid)["code"], -1);
  EXPECT_EQ(Post("game/prog/save", "userNo=" + idle.userNo + "&gameNo=13&grade=4&stageNum=1&level=0")["code"], -1);
}

TEST_P(GameApiTest, PlayTimeCountsTheSpanOfSignalsNotTheirNumber) {
  Session kid = LoginAs("kid1", "pw-one");
  std::string over = "userNo=" + kid.userNo + "&gameNo=13&uuid=" + kid.uuid;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Post("game/over", over)["code"], 1);
    EXPECT_EQ(Post("game/over", over)["code"], 1); // a quit right after the minute signal
    Advance(60);
  }
  // A second session of the same child adds its own span.
  Session later = LoginAs("kid1", "pw-one");
  Post("game/over", "userNo=" + later.userNo + "&gameNo=13&uuid=" + later.uuid);
  Advance(300);
  Post("game/over", "userNo=" + later.userNo + "&gameNo=13&uuid=" + later.uuid);
  // Play time is written behind; stopping the server must not lose it.
  std::string path = _database->Address();
  _client.reset();
  _server.reset();
  SchoolDb db(path);
  std::vector<StudentReport> report = db.Report(kSchool);
  ASSERT_EQ(report.front().login, "kid1");
  EXPECT_EQ(report.front().MinutesPlayed(), 2 + 5);
  EXPECT_EQ(report.back().MinutesPlayed(), 0);
}

TEST_F(GameServerTest, OversizedAndUnknownRequestsLeaveTheServerServing) {
  std::string big = "gameNo=13&loginId=kid1&loginPw=" + std::string(SchoolServer::kMaxBody, 'a');
  auto res = _client->Post("/api/game/login", big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  res = _client->Post("/api/game/unknown", "gameNo=13", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  res = _client->Get("/api/game/login");
  ASSERT_TRUE(res);
  EXPECT_NE(res->status, 200);
  // A body just under the cap is read and answered.
  std::string fits = "gameNo=13&loginId=kid1&loginPw=" + std::string(SchoolServer::kMaxBody - 40, 'a');
  EXPECT_EQ(Post("game/login", fits)["error"], ErrorText::kBadLogin);
  LoginAs("kid1", "pw-one");
}

TEST_F(GameServerTest, ATakenPortFailsWithAReason) {
  std::string reason;
  ServerOptions options;
  options.dbPath = (_dir.Path() / "other.db").string();
  options.port = _server->Port();
  options.log = [&](std::string_view line) { reason += line; };
  EXPECT_EQ(SchoolServer::Start(options), nullptr);
  EXPECT_NE(reason.find("cannot listen"), std::string::npos) << reason;
  options.port = 0;
  options.dbPath = (_dir.Path() / "missing" / "school.db").string();
  EXPECT_EQ(SchoolServer::Start(options), nullptr);
  LoginAs("kid1", "pw-one");
}

TEST_P(GameApiTest, ManyClientsAtOnceAreAllAnswered) {
  Session kid = LoginAs("kid1", "pw-one");
  std::string over = "userNo=" + kid.userNo + "&gameNo=13&uuid=" + kid.uuid;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", _server->Port());
      for (int i = 0; i < 20; ++i) {
        auto res = client.Post("/api/game/over", over, "application/x-www-form-urlencoded");
        if (res && json::parse(res->body, nullptr, false).value("code", 0) == 1) ++ok;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(ok, 16 * 20);
}

TEST_F(GameServerTest, CurlInAnotherProcessLogsIn) {
  std::string url = "http://127.0.0.1:" + std::to_string(_server->Port()) + "/api/game/login";
  std::string out = (_dir.Path() / "curl.out").string();
  std::string command = "curl -s -S --max-time 10 -o '" + out + "' -w '%{http_code}' --data-urlencode gameNo=13 " +
                        "--data-urlencode loginId=kid1 --data-urlencode loginPw=pw-one '" + url + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char status[16] = {};
  size_t n = fread(status, 1, sizeof status - 1, pipe);
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(status, n), "200");
  std::ifstream in(out);
  json answer = json::parse(in, nullptr, false);
  EXPECT_EQ(answer["code"], 1);
  EXPECT_EQ(answer["data"]["uuid"].get<std::string>().size(), 32u);
}


// The game's own server listens before its database is made. The opening is held until a
// request has come in, so the request is known to have arrived first whatever the machine's load.
TEST(BackgroundOpenTest, ARequestBeforeTheDatabaseIsOpenIsAnsweredOnceItIs) {
  TempDir dir;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> waiting;
  std::atomic<bool> heard{false};
  ServerOptions options;
  options.dbPath = (dir.Path() / "school.db").string();
  options.threads = 2;
  options.db.fastHashForTests = true;
  options.openInBackground = true;
  // As the game starts it: the request below also lets the held-back sample go.
  options.holdPreparation = true;
  options.beforeOpen = [released] { released.wait(); };
  options.onRequestWaits = [&] {
    if (!heard.exchange(true)) waiting.set_value();
  };
  std::unique_ptr<SchoolServer> server = SchoolServer::Start(options);
  ASSERT_NE(server, nullptr);
  // Whatever fails below, the opening thread is let go before the server is stopped.
  struct Release {
    std::promise<void>& promise;
    bool done = false;
    void Now() {
      if (!done) promise.set_value();
      done = true;
    }
    ~Release() { Now(); }
  } guard{release};
  EXPECT_FALSE(server->OpenFailure());
  // The sample, as the game adds it: game requests also wait for it.
  server->PrepareInBackground([](SchoolDb& db) { SeedSample(db, "guest", "guest-pass-13"); });

  auto answer = std::async(std::launch::async, [port = server->Port()] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120);
    auto res = client.Post("/api/game/login", "gameNo=13&loginId=student1&loginPw=mossbrick1",
                           "application/x-www-form-urlencoded");
    return res ? std::to_string(res->status) + " " + res->body : std::string("no answer");
  });
  ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_FALSE(server->OpenFailure());
  EXPECT_FALSE(std::filesystem::exists(options.dbPath));
  guard.Now();
  const std::string got = answer.get();
  ASSERT_EQ(got.substr(0, 4), "200 ") << got;
  EXPECT_EQ(json::parse(got.substr(4), nullptr, false).value("code", 0), 1) << got;
  EXPECT_TRUE(server->WaitOpen());
  EXPECT_EQ(server->Db().Report().size(), 3u);
}

// Held-back preparation (with the database's opening) runs once let go, and not at all when the
// server stops first.
TEST(BackgroundOpenTest, HeldPreparationRunsWhenLetGoOrNotAtAll) {
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go" : "stopped first");
    TempDir dir;
    ServerOptions options;
    options.dbPath = (dir.Path() / "school.db").string();
    options.threads = 2;
    options.db.fastHashForTests = true;
    options.openInBackground = true;
    options.holdPreparation = true;
    std::unique_ptr<SchoolServer> server = SchoolServer::Start(options);
    ASSERT_NE(server, nullptr);
    std::atomic<bool> ran{false};
    server->PrepareInBackground([&ran](SchoolDb& db) { ran = SeedSample(db, "guest", "guest-pass-13"); });
    EXPECT_FALSE(server->OpenFailure());
    if (letGo) server->ReleasePreparation();
    server->Stop();
    EXPECT_EQ(ran.load(), letGo);
    EXPECT_EQ(server->WaitOpen(), letGo);
    EXPECT_EQ(std::filesystem::exists(options.dbPath), letGo);
    if (letGo) {
      EXPECT_TRUE(server->Db().HasSchool());
    }
  }
}

// A database that cannot be used shows once the opening has failed; requests are told so
// rather than held, and the server stops cleanly.
TEST(BackgroundOpenTest, ADatabaseThatCannotBeOpenedIsReported) {
  TempDir dir;
  ServerOptions options;
  options.dbPath = (dir.Path() / "school.db").string();
  std::ofstream(options.dbPath) << std::string(4096, 'x');
  options.threads = 2;
  options.openInBackground = true;
  std::unique_ptr<SchoolServer> server = SchoolServer::Start(options);
  ASSERT_NE(server, nullptr);
  std::string why;
  EXPECT_FALSE(server->WaitOpen(&why));
  EXPECT_NE(why.find("not a database"), std::string::npos) << why;
  EXPECT_EQ(server->OpenFailure(), why);
  EXPECT_THROW(server->Db(), std::runtime_error);
  httplib::Client client("127.0.0.1", server->Port());
  auto res = client.Post("/api/game/login", "gameNo=13&loginId=a&loginPw=b", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
}

} // namespace
} // namespace MbServer::Test
