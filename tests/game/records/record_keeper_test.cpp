// The child's record kept across runs: on the reference school server, merged after another
// device's save, and on the device when the server has no calls for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/storage/stored_settings.h"
#include "game/data/data_info_manager.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "server/child_record.h"
#include "server/sample_seed.h"
#include "server/school_server.h"
#include "tests/game/server/session_fixture.h"

using namespace Kavo::Mossbrick;
using nlohmann::json;

namespace {

constexpr const char* kGuestId = "guest";
constexpr const char* kGuestPw = "test-guest-pw";

// A school server that speaks only the four calls of the session: it passes them on to the
// reference server and answers everything else with 404 (or, with `refuse`, answers the paths
// it names with the status it gives and passes the rest on).
class FourCallServer {
 public:
  // `otherAnswer`, when given, answers the calls refused with 404 with status 200 and that body;
  // `answer`, when given, then writes the answer of each refused call as it likes.
  using Answer = std::function<void(const std::string& path, httplib::Response&)>;
  explicit FourCallServer(int upstream, std::function<int(const std::string& path)> refuse = {}, std::string otherAnswer = {},
                          Answer answer = {})
      : _upstream("127.0.0.1", upstream), _otherAnswer(std::move(otherAnswer)) {
    if (!refuse) {
      refuse = [](const std::string& path) {
        const bool known = path == "game/login" || path == "game/userInfo" || path == "game/over" || path == "game/prog/save";
        return known ? 0 : 404;
      };
    }
    _server.Post(R"(/api/(.+))", [this, refuse, answer](const httplib::Request& req, httplib::Response& res) {
      const std::string path = req.matches[1].str();
      if (const int status = refuse(path)) {
        ++_refused;
        res.status = status == 404 && !_otherAnswer.empty() ? 200 : status;
        if (res.status == 200) res.set_content(_otherAnswer, "application/json");
        if (answer) answer(path, res);
        return;
      }
      std::lock_guard lock(_mutex);
      auto answer = _upstream.Post(req.path.c_str(), req.body, "application/x-www-form-urlencoded");
      res.status = answer ? answer->status : 502;
      if (answer) res.set_content(answer->body, "application/json");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    for (int i = 0; i < 500 && !_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~FourCallServer() {
    _server.stop();
    _thread.join();
  }
  int Port() const { return _port; }
  int Refused() const { return _refused; }

 private:
  httplib::Server _server;
  httplib::Client _upstream;
  std::string _otherAnswer;
  std::mutex _mutex;
  std::thread _thread;
  std::atomic<int> _refused{0};
  int _port = 0;
};

class RecordKeeperTest : public MbTest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    MbServer::ServerOptions options;
    options.dbPath = (_dir / "school.db").string();
    options.threads = 4;
    options.db.fastHashForTests = true;
    _server = MbServer::SchoolServer::Start(options);
    ASSERT_NE(_server, nullptr);
    ASSERT_TRUE(MbServer::SeedSample(_server->Db(), kGuestId, kGuestPw));
    _port = _server->Port();
    Restart();
  }
  void TearDown() override {
    SessionFixture::TearDown();
    _fourCalls.reset();
    _server.reset();
  }
  // A later run of the game: everything in memory forgotten; the device and the server keep theirs.
  void Restart() {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    Engine::StoredSettings::Reset();
    NetworkManager::Configure("http://127.0.0.1:" + std::to_string(_port), kGuestId, kGuestPw);
    ObservePosts();
    MbRecordKeeper::Instance();
  }
  void LogIn(const std::string& id = "student1", const std::string& pw = "mossbrick1") {
    MakeLoginPanel(id, pw);
    NetworkManager::AndroidLogin(false);
    ASSERT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
    NetworkManager::Login();
    ASSERT_TRUE(Pump([] { return NetworkManager::isLogin; }));
    Settle();
  }
  // Until every request has its answer and the keeper has acted on it.
  void Settle() {
    ASSERT_TRUE(Pump([this] { return Idle(); }));
    Frames(3);
    ASSERT_TRUE(Pump([this] { return Idle(); }));
  }
  MbServer::RecordAnswer OnServer() { return _server->Db().LoadRecord(NetworkManager::userNo, NetworkManager::uuid); }
  // The reference server again on the same database (and on `port` when it is not 0).
  void StartServer(int port = 0) {
    MbServer::ServerOptions options;
    options.dbPath = (_dir / "school.db").string();
    options.port = port;
    options.threads = 4;
    options.db.fastHashForTests = true;
    _server = MbServer::SchoolServer::Start(options);
    ASSERT_NE(_server, nullptr);
    _port = _server->Port();
  }
  MbServer::StudentReport Student(const std::string& login = "student1") {
    for (auto& r : _server->Db().Report())
      if (r.login == login) return r;
    return {};
  }

  std::unique_ptr<MbServer::SchoolServer> _server;
  std::unique_ptr<FourCallServer> _fourCalls;
  int _port = 0;
};

TEST_F(RecordKeeperTest, TheChildsThingsComeBackOnAnotherRunAndAnotherDevice) {
  LogIn();
  ASSERT_EQ(MbRecordKeeper::CurrentMode(), MbRecordKeeper::Mode::Server);
  auto& user = *MbNetDataCenter::User;
  user.BlockCounts = MbBlockCounts(1, 2, 3, 4);
  user.Furnitures = {"Chair_0", "Desk_1"};
  user.CumulativeScore = 300;
  MbRecordKeeper::Save("test");
  Settle();
  EXPECT_FALSE(MbRecordKeeper::HasPending());
  EXPECT_EQ(MbRecordKeeper::Revision(), 1);
  MbServer::RecordAnswer stored = OnServer();
  ASSERT_EQ(stored.status, MbServer::RecordStatus::Ok);
  EXPECT_EQ(json::parse(stored.record)["score"], 300);

  // Another tablet: nothing on the device, the record comes from the server.
  Restart();
  Engine::StoredSettings::DeleteAll();
  LogIn();
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, MbBlockCounts(1, 2, 3, 4));
  EXPECT_EQ(MbNetDataCenter::User->Furnitures, (std::vector<std::string>{"Chair_0", "Desk_1"}));
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 300);
  EXPECT_EQ(MbRecordKeeper::Revision(), 1);
}

TEST_F(RecordKeeperTest, PiecesTheFurnitureTableDoesNotKnowAreLeftOutAndTheRestKept) {
  LogIn();
  // Another version of the game (or a damaged copy) saved pieces this one has no table rows for:
  // an unknown kind, a variant beyond the kind's count, a name without a variant.
  MbServer::ChildRecord theirs;
  theirs.blocks = {4, 3, 2, 1};
  theirs.pieces = {"Chair_0", "Rocket_0", "Chair_3", "Desk", "Desk_1"};
  theirs.placed = {{"Rocket_0", 2, 2, 0}, {"Chair_0", 4, 4, 1}, {"Chair_3", 6, 6, 0}};
  theirs.score = 70;
  ASSERT_EQ(_server->Db().SaveRecord(NetworkManager::userNo, NetworkManager::uuid, 0, theirs).revision, 1);

  Restart();
  Engine::StoredSettings::DeleteAll();
  ASSERT_NE(DataInfoManager::Initialize(), nullptr);
  Engine::LogCapture log;
  LogIn();
  EXPECT_EQ(MbNetDataCenter::User->Furnitures, (std::vector<std::string>{"Chair_0", "Desk_1"}));
  ASSERT_EQ(MbRecordKeeper::LastPlaced().size(), 1u);
  EXPECT_EQ(MbRecordKeeper::LastPlaced()[0]["name"], "Chair_0");
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, MbBlockCounts(4, 3, 2, 1));
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 70);
  for (const char* name : {"Rocket_0", "Chair_3", "Desk,"})
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, std::string("names the piece ") + name)) << name;

  // The next save carries only what this game could take in.
  MbRecordKeeper::Save("test");
  Settle();
  const json stored = json::parse(OnServer().record);
  EXPECT_EQ(stored["pieces"], json({"Chair_0", "Desk_1"}));
  ASSERT_EQ(stored["placed"].size(), 1u);
  EXPECT_EQ(stored["placed"][0]["name"], "Chair_0");
}

TEST_F(RecordKeeperTest, AHostileRecordFromTheServerIsRefusedAndTheGameKeepsWhatItHas) {
  LogIn();
  MbNetDataCenter::User->BlockCounts = MbBlockCounts(5, 6, 7, 8);
  MbNetDataCenter::User->Furnitures = {"Chair_0"};
  MbRecordKeeper::Save("test");
  Settle();

  json good = json::parse(OnServer().record);
  auto with = [&](const char* member, json value) {
    json r = good;
    r[member] = std::move(value);
    return r;
  };
  const std::vector<std::pair<std::string, json>> hostile = {
      {"600 pieces", with("pieces", json(std::vector<std::string>(600, "Chair_0")))},
      {"more placed than owned", with("placed", json::array({{{"name", "Chair_0"}, {"x", 1}, {"z", 1}, {"facing", 0}},
                                                              {{"name", "Chair_0"}, {"x", 2}, {"z", 2}, {"facing", 0}}}))},
      {"a name of 65 bytes", with("pieces", json::array({std::string(65, 'a')}))},
      {"a count beyond 9999", with("blocks", json::array({1, 2, 3, 10000}))},
      {"three counts", with("blocks", json::array({1, 2, 3}))},
      {"a negative score", with("score", -5)},
  };
  // One server answers the record calls with whichever record is being tried (read on its thread
  // while the game waits for the answer).
  std::mutex mutex;
  json served;
  _fourCalls = std::make_unique<FourCallServer>(
      _server->Port(),
      [](const std::string& path) {
        if (path == "game/record/load") return 200;
        const bool known = path == "game/login" || path == "game/userInfo" || path == "game/over" || path == "game/prog/save";
        return known ? 0 : 404;
      },
      std::string(),
      [&](const std::string& path, httplib::Response& res) {
        if (path != "game/record/load") return;
        std::lock_guard lock(mutex);
        res.set_content(json({{"code", 1}, {"data", {{"revision", 7}, {"record", served}}}}).dump(), "application/json");
      });
  _port = _fourCalls->Port();
  for (const auto& [what, record] : hostile) {
    {
      std::lock_guard lock(mutex);
      served = record;
    }
    Restart();
    Engine::LogCapture log;
    LogIn();
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "it is refused")) << what;
    EXPECT_EQ(MbNetDataCenter::User->BlockCounts, MbBlockCounts(5, 6, 7, 8)) << what;
    EXPECT_EQ(MbNetDataCenter::User->Furnitures, (std::vector<std::string>{"Chair_0"})) << what;
    EXPECT_EQ(MbRecordKeeper::Revision(), 1) << what;
  }
}

TEST_F(RecordKeeperTest, AStaleSaveIsMergedOntoWhatAnotherDeviceSaved) {
  LogIn();
  auto& user = *MbNetDataCenter::User;
  user.BlockCounts = MbBlockCounts(10, 10, 10, 10);
  user.CumulativeScore = 100;
  MbRecordKeeper::Save("test");
  Settle();
  ASSERT_EQ(MbRecordKeeper::Revision(), 1);

  // Another device of the same child saves in between: 5 blocks and 50 points more.
  auto other = MbServer::ParseChildRecord(OnServer().record);
  ASSERT_TRUE(other);
  other->blocks[1] += 5;
  other->score += 50;
  ASSERT_EQ(_server->Db().SaveRecord(NetworkManager::userNo, NetworkManager::uuid, 1, *other).revision, 2);

  // This device spends 3 blocks of the first kind and saves on revision 1: refused, merged, saved.
  user.BlockCounts[0] -= 3;
  MbRecordKeeper::Save("test");
  Settle();
  EXPECT_FALSE(MbRecordKeeper::HasPending());
  EXPECT_EQ(MbRecordKeeper::Revision(), 3);
  const json merged = json::parse(OnServer().record);
  EXPECT_EQ(merged["blocks"], json({7, 15, 10, 10}));
  EXPECT_EQ(merged["score"], 150);
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, MbBlockCounts(7, 15, 10, 10));
}

TEST_F(RecordKeeperTest, ASchoolServerWithoutTheCallsLeavesTheRecordOnTheDevice) {
  _fourCalls = std::make_unique<FourCallServer>(_server->Port());
  _port = _fourCalls->Port();
  Restart();
  LogIn();
  EXPECT_EQ(MbRecordKeeper::CurrentMode(), MbRecordKeeper::Mode::Device);
  EXPECT_GE(_fourCalls->Refused(), 1);
  MbNetDataCenter::User->Furnitures = {"Bed_2"};
  MbNetDataCenter::User->CumulativeScore = 80;
  MbRecordKeeper::Save("test");
  Settle();

  Restart();
  LogIn();
  EXPECT_EQ(MbNetDataCenter::User->Furnitures, (std::vector<std::string>{"Bed_2"}));
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 80);
  // The ranking lists the children known on this device.
  std::vector<RankingEntry> rows;
  MbRecordKeeper::RequestRanking([&](const std::vector<RankingEntry>& r) { rows = r; });
  Settle();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 80);
  EXPECT_TRUE(rows[0].isMe);
}

// Answers to the record calls that are no record (a proxy's page, a value of the wrong kind) once
// threw out of their handlers: the record stayed meant for a server that had none, and the
// ranking never came.
TEST_F(RecordKeeperTest, RecordAnswersOfTheWrongShapeLeaveTheRecordOnTheDeviceAndTheRankingComes) {
  for (const char* answer : {"<html>Gateway</html>", R"({"code": "1", "data": {"revision": "7"}})"}) {
    SCOPED_TRACE(answer);
    _fourCalls = std::make_unique<FourCallServer>(_server->Port(), nullptr, answer);
    _port = _fourCalls->Port();
    Restart();
    LogIn();
    EXPECT_EQ(MbRecordKeeper::CurrentMode(), MbRecordKeeper::Mode::Device);
    NetworkManager::LogOut();
    Settle();
  }
  _fourCalls = std::make_unique<FourCallServer>(
      _server->Port(), nullptr, R"({"code": 1, "data": {"rows": [{"place": "1", "name": 5, "score": "x", "me": 1}]}})");
  _port = _fourCalls->Port();
  Restart();
  LogIn();
  ASSERT_EQ(MbRecordKeeper::CurrentMode(), MbRecordKeeper::Mode::Server);
  std::vector<RankingEntry> rows;
  bool came = false;
  MbRecordKeeper::RequestRanking([&](const std::vector<RankingEntry>& r) {
    rows = r;
    came = true;
  });
  Settle();
  ASSERT_TRUE(came);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "");
  EXPECT_EQ(rows[0].score, 0);
  EXPECT_FALSE(rows[0].isMe);
}

TEST_F(RecordKeeperTest, ASaveTheServerNeverGotIsSentAtTheNextStart) {
  LogIn();
  MbNetDataCenter::User->CumulativeScore = 420;
  // The server is gone while the child plays: the save stays on the device.
  NetworkManager::SetRequestTimeout(0.5f);
  auto* saved = _server.release();
  saved->Stop();
  MbRecordKeeper::Save("test");
  ASSERT_TRUE(Pump([this] { return Idle(); }, 20000));
  Frames(3);
  EXPECT_TRUE(MbRecordKeeper::HasPending());
  // The next run, with the server back on the same database: the kept save goes up.
  delete saved;
  StartServer();
  Restart();
  LogIn();
  EXPECT_FALSE(MbRecordKeeper::HasPending());
  EXPECT_EQ(json::parse(OnServer().record)["score"], 420);
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 420);
}

// The school server stops in the middle of the game and comes back while the child plays on:
// the quiz result's progress save and record save run through their tries without holding the
// game, stay on the device, and reach the server after it answers again, without the child
// saving anything more. Time is stepped; the session's once-a-minute signal is what finds the
// server back.
TEST_F(RecordKeeperTest, TheServerStoppedMidGameGetsTheSavesWhenItIsBack) {
  LogIn();
  ASSERT_EQ(MbRecordKeeper::CurrentMode(), MbRecordKeeper::Mode::Server);
  NetworkManager::SetRequestTimeout(0.5f);
  const int port = _port;
  _server->Stop();
  _server.reset();

  auto& user = *MbNetDataCenter::User;
  user.CumulativeScore = 250;
  user.BlockCounts = MbBlockCounts(4, 3, 2, 1);
  Engine::LogCapture log;
  NetworkManager::StageClear(3, 4, 0);
  MbRecordKeeper::Save("a quiz result");
  // Every try of both runs out while the frames go on.
  const long long framesBefore = Engine::Time::FrameCount();
  ASSERT_TRUE(Pump([&] { return CountPosts("game/prog/save") == NetworkManager::kMaxTries &&
                                Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey) &&
                                log.Contains("game/record/save found no server"); },
                   20000));
  EXPECT_GT(Engine::Time::FrameCount(), framesBefore);
  Frames(3);
  EXPECT_EQ(CountPosts("game/prog/save"), NetworkManager::kMaxTries);
  EXPECT_TRUE(Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey));
  EXPECT_TRUE(MbRecordKeeper::HasPending());
  EXPECT_TRUE(NetworkManager::isLogin);
  EXPECT_EQ(user.CumulativeScore, 250);

  // Back on the same port and database. Within a minute and a bit of play both saves are in.
  StartServer(port);
  ASSERT_TRUE(Pump([] { return !MbRecordKeeper::HasPending() &&
                               !Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey); },
                   400, 0.25f));
  Settle();
  const MbServer::RecordAnswer stored = OnServer();
  ASSERT_EQ(stored.status, MbServer::RecordStatus::Ok);
  EXPECT_EQ(json::parse(stored.record)["score"], 250);
  EXPECT_EQ(json::parse(stored.record)["blocks"], json({4, 3, 2, 1}));
  const MbServer::StudentReport student = Student();
  EXPECT_EQ(student.lastGrade, 3);
  EXPECT_EQ(student.lastStage, 4);
  EXPECT_EQ(student.saves, 1);
  EXPECT_EQ(CountPosts("game/prog/save"), NetworkManager::kMaxTries + 1);
}

// The record could not be loaded after the login (the server failing just then): the child plays
// with what the device has, and the record is loaded once the server answers again.
TEST_F(RecordKeeperTest, ARecordThatCouldNotBeLoadedIsLoadedWhenTheServerAnswersAgain) {
  // Another device of the child saved first.
  LogIn();
  MbNetDataCenter::User->CumulativeScore = 300;
  MbRecordKeeper::Save("test");
  Settle();
  ASSERT_EQ(MbRecordKeeper::Revision(), 1);

  std::atomic<bool> failing{true};
  _fourCalls = std::make_unique<FourCallServer>(_server->Port(), [&](const std::string& path) {
    return path == "game/record/load" && failing ? 503 : 0;
  });
  _port = _fourCalls->Port();
  Restart();
  Engine::StoredSettings::DeleteAll();
  NetworkManager::SetRequestTimeout(0.5f);
  Engine::LogCapture log;
  LogIn();
  ASSERT_TRUE(Pump([&] { return log.Contains("game/record/load found no server"); }, 20000));
  EXPECT_GE(_fourCalls->Refused(), NetworkManager::kMaxTries);
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 0);
  EXPECT_EQ(MbRecordKeeper::Revision(), 0);

  failing = false;
  ASSERT_TRUE(Pump([] { return MbRecordKeeper::Revision() == 1; }, 400, 0.25f));
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 300);
}

}  // namespace
