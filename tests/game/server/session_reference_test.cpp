// The session against the reference school server on loopback.
#include <gtest/gtest.h>

#include "server/sample_seed.h"
#include "server/school_server.h"
#include "session_fixture.h"

using namespace Kavo::Mossbrick;
using Kavo::KDateTime;

MB_REGISTER_TYPE(MbTest::FakeEntrance, "MbTest.FakeEntrance");

namespace {

constexpr const char* kGuestId = "guest";
constexpr const char* kGuestPw = "test-guest-pw";

class ReferenceSessionTest : public MbTest::SessionFixture {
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
    NetworkManager::Configure("http://127.0.0.1:" + std::to_string(_server->Port()), kGuestId, kGuestPw);
  }
  void TearDown() override {
    SessionFixture::TearDown();
    _server.reset();
  }

  // Account or guest login, then the session start.
  void LogIn(bool guest, const std::string& id = "student1", const std::string& pw = "mossbrick1") {
    if (!guest) MakeLoginPanel(id, pw);
    NetworkManager::AndroidLogin(guest);
    ASSERT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
    NetworkManager::Login();
    ASSERT_TRUE(Pump([] { return NetworkManager::isLogin; }));
  }
  // A later run of the game: session state forgotten, the server keeps its data.
  void Restart() {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    NetworkManager::Configure("http://127.0.0.1:" + std::to_string(_server->Port()), kGuestId, kGuestPw);
    ObservePosts();
  }

  std::unique_ptr<MbServer::SchoolServer> _server;
};

TEST_F(ReferenceSessionTest, AccountLoginAndSessionStart) {
  auto* panel = MakeLoginPanel("student1", "mossbrick1");
  NetworkManager::AndroidLogin(false);
  NetworkManager::AndroidLogin(false);  // a second press while the first is under way
  ASSERT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
  EXPECT_FALSE(panel->Owner()->ActiveSelf());
  EXPECT_TRUE(NetworkManager::isLoginning);
  ASSERT_EQ(CountPosts("game/login"), 1);
  EXPECT_EQ(_posts[0].Names(), (std::vector<std::string>{"gameNo", "loginId", "loginPw"}));
  EXPECT_EQ(_posts[0].Field("gameNo"), "13");

  NetworkManager::Login();
  ASSERT_TRUE(Pump([] { return NetworkManager::isLogin; }));
  EXPECT_FALSE(NetworkManager::userNo.empty());
  EXPECT_FALSE(NetworkManager::isGuestLogin);
  ASSERT_EQ(CountPosts("game/userInfo"), 1);
  EXPECT_EQ(_posts[1].Names(), (std::vector<std::string>{"gameNo", "uuid"}));
  // The minute loop's first signal goes out at once.
  ASSERT_EQ(CountPosts("game/over"), 1);
  EXPECT_EQ(_posts[2].Names(), (std::vector<std::string>{"userNo", "gameNo", "uuid"}));
  EXPECT_EQ(_posts[2].Field("userNo"), NetworkManager::userNo);
}

TEST_F(ReferenceSessionTest, RefusedLoginGoesBackToThePanel) {
  auto* panel = MakeLoginPanel("student1", "wrong");
  NetworkManager::AndroidLogin(false);
  // "연결 중…" while the request runs, then the server's refusal.
  EXPECT_EQ(panel->errorText->GetText(), NetworkManager::kConnectingMessage);
  ASSERT_TRUE(Pump([&] { return !NetworkManager::isLoginning; }));
  EXPECT_TRUE(panel->errorObject->ActiveSelf());
  EXPECT_FALSE(panel->errorText->GetText().empty());
  EXPECT_FALSE(NetworkManager::isLoginning);
  EXPECT_TRUE(panel->Owner()->ActiveSelf());
  // The child can try again.
  panel->passwordInput->SetText("mossbrick1");
  NetworkManager::AndroidLogin(false);
  EXPECT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
}

TEST_F(ReferenceSessionTest, GuestLogin) {
  LogIn(true);
  EXPECT_TRUE(NetworkManager::isGuestLogin);
  EXPECT_EQ(_posts[0].Field("loginId"), kGuestId);
  EXPECT_FALSE(NetworkManager::userNo.empty());
}

TEST_F(ReferenceSessionTest, ProgressSaveAndRestore) {
  MbNetDataCenter::InitVirtualDatas();
  auto* entrance = MakeEntrance();
  // A first session has nothing to restore: the grade stays, the entrance stays.
  LogIn(false);
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 3);
  EXPECT_EQ(entrance->changes, 0);

  NetworkManager::StageClear(4, 3, 0);
  ASSERT_TRUE(Pump([&] { return Idle() && CountPosts("game/prog/save") == 1; }));
  EXPECT_EQ(_posts.back().Names(), (std::vector<std::string>{"userNo", "gameNo", "grade", "stageNum", "level"}));
  auto report = _server->Db().Report(MbServer::kSampleSchool);
  auto it = std::find_if(report.begin(), report.end(), [](auto& r) { return r.login == "student1"; });
  ASSERT_NE(it, report.end());
  EXPECT_EQ(it->lastGrade, 4);
  EXPECT_EQ(it->lastStage, 3);

  Restart();
  MbNetDataCenter::InitVirtualDatas();
  entrance = MakeEntrance();
  LogIn(false);
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 4);
  EXPECT_EQ(MbNetDataCenter::SelectStage, 3);
  EXPECT_EQ(entrance->changes, 1);
}

TEST_F(ReferenceSessionTest, MinuteLoopFollowsScaledTime) {
  LogIn(false);
  ASSERT_EQ(CountPosts("game/over"), 1);
  // 59 s of engine time: no second signal yet (frames of a third of a second, the longest).
  Frames(177, 1.0f / 3);
  EXPECT_EQ(CountPosts("game/over"), 1);
  Frames(4, 1.0f / 3);
  EXPECT_EQ(CountPosts("game/over"), 2);
  // Scaled time: at half speed a minute of engine time takes two of the frame clock.
  Engine::Time::SetTimeScale(0.5f);
  Frames(300, 1.0f / 3);
  EXPECT_EQ(CountPosts("game/over"), 2);
  Frames(70, 1.0f / 3);
  EXPECT_EQ(CountPosts("game/over"), 3);
  Engine::Time::SetTimeScale(1.0f);
  EXPECT_TRUE(Pump([&] { return Idle(); }));
}

TEST_F(ReferenceSessionTest, ClosingPeriod) {
  struct Case {
    int hour, minute;
    bool shown;
  };
  struct Period {
    const char* start;
    const char* end;
    std::vector<Case> cases;
    bool shownNextNoon;
  };
  const std::vector<Period> periods = {
      {"22:00", "07:00", {{21, 59, false}, {22, 0, true}, {23, 59, true}, {0, 0, true}, {7, 0, true}, {7, 1, false}, {12, 0, false}}, true},
      {"09:00", "17:00", {{8, 59, false}, {9, 0, true}, {12, 30, true}, {17, 0, true}, {17, 1, false}, {23, 0, false}}, false},
  };
  for (const auto& period : periods) {
    SCOPED_TRACE(std::string(period.start) + "-" + period.end);
    Restart();
    _server->Db().SetClosing(MbServer::kSampleSchool, period.start, period.end);
    KDateTime now{2024, 5, 10, 8, 0, 0, 0};
    NetworkManager::SetClock([&] { return now; });
    auto* popup = MakePopup();
    LogIn(false);
    EXPECT_EQ(NetworkManager::shutDownStartDateTime.Day, 10);
    for (const auto& c : period.cases) {
      SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
      popup->ClosePopup();
      now.Hour = c.hour;
      now.Minute = c.minute;
      Frames(1);
      EXPECT_EQ(popup->IsShown(), c.shown);
      if (c.shown) {
        EXPECT_EQ(popup->message->GetText(), NetworkManager::kClosingTimeMessage);
        EXPECT_FALSE(popup->cancelButton->ActiveSelf());
        EXPECT_TRUE(static_cast<bool>(popup->confirm));
      }
    }
    // The period is worked out once, for the login day, and not moved at midnight: a period
    // across midnight goes on from its start, one within the day is over.
    popup->ClosePopup();
    now = KDateTime{2024, 5, 11, 12, 0, 0, 0};
    Frames(1);
    EXPECT_EQ(popup->IsShown(), period.shownNextNoon);
  }
}

TEST_F(ReferenceSessionTest, NothingIsSentBeforeASession) {
  NetworkManager::QuitGame(false);
  NetworkManager::QuitGame(true);
  Frames(5);
  EXPECT_TRUE(_posts.empty());
  // And quitting the application then sends nothing either.
  Engine::World::Quit();
  EXPECT_TRUE(_posts.empty());
}

TEST_F(ReferenceSessionTest, QuitSendsTheLastSignalBeforeReturning) {
  LogIn(false);
  ASSERT_TRUE(Pump([&] { return Idle(); }));
  const int before = CountPosts("game/over");
  Engine::World::Quit();
  EXPECT_EQ(CountPosts("game/over"), before + 1);
  // It has left and been answered: nothing is in flight once Quit returns.
  EXPECT_EQ(Engine::WebRequests::InFlight(), 0);
}

}  // namespace
