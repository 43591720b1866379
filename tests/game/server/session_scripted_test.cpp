// The session against a scripted loopback server: failing transfers, malformed and fatal answers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "session_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

// Answers every post with what the test scripted for its path, and keeps the bodies it got.
class ScriptedServer {
 public:
  // The defaults make an empty 200 answer; tests fill the members in this order, as in {307, "",
  // target}.
  struct Answer {
    int status = 200;
    std::string body;
    std::string location;  // sent as a Location header when set
  };
  ScriptedServer() {
    // The handler runs on the server's own threads while the test thread sets answers and reads
    // bodies, so both maps of state are touched under _mutex. The pattern's group is the path
    // after "/api/", the same form that CountPosts uses.
    _server.Post(R"(/api/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      Answer answer;
      std::function<void()> hold;
      {
        std::lock_guard lock(_mutex);
        // Recorded before any hold, so a test can count requests that are still waiting for their
        // answer. An entry reads like "game/login?gameNo=13&loginId=guest&loginPw=pw".
        _bodies.push_back(req.matches[1].str() + "?" + req.body);
        auto it = _answers.find(req.matches[1].str());
        // A path without a script gets an empty 404.
        answer = it != _answers.end() ? it->second : Answer{404, ""};
      }
      if (_hold.load()) {
        std::unique_lock lock(_mutex);
        // The wait gives up after five seconds even without Release, which bounds how long a
        // handler can block. It lets go of _mutex while waiting, so Set and Bodies still work
        // during a hold.
        _released.wait_for(lock, std::chrono::seconds(5), [this] { return !_hold.load(); });
        // Looked up again because the script may have changed during the hold.
        auto it = _answers.find(req.matches[1].str());
        if (it != _answers.end()) answer = it->second;
      }
      res.status = answer.status;
      if (!answer.location.empty()) res.set_header("Location", answer.location);
      res.set_content(answer.body, "application/json");
    });
    // The system picks a free port, and binding here, before the thread starts, makes Port() valid
    // as soon as the constructor is done.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Waits up to one second (500 times 2 ms) for the listener to come up before a test sends to
    // it.
    for (int i = 0; i < 500 && !_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ScriptedServer() {
    // Held handlers are let go first, so stopping does not have to sit out their five-second wait;
    // stop then ends the listening loop, which lets join return.
    Release();
    _server.stop();
    _thread.join();
  }
  void Set(const std::string& path, Answer answer) {
    std::lock_guard lock(_mutex);
    _answers[path] = std::move(answer);
  }
  // Returns a copy, so the caller can go through it while handlers add more.
  std::vector<std::string> Bodies() {
    std::lock_guard lock(_mutex);
    return _bodies;
  }
  // Forgets the recorded bodies only; the scripted answers stay in force.
  void Clear() {
    std::lock_guard lock(_mutex);
    _bodies.clear();
  }
  // Holds every answer back until Release (a server that does not answer).
  void Hold() { _hold = true; }
  void Release() {
    _hold = false;
    _released.notify_all();
  }
  int Port() const { return _port; }

 private:
  httplib::Server _server;
  std::thread _thread;
  int _port = 0;
  std::mutex _mutex;
  std::condition_variable _released;
  std::atomic<bool> _hold{false};
  std::map<std::string, Answer> _answers;
  std::vector<std::string> _bodies;
};

class ScriptedSessionTest : public MbTest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    _server = std::make_unique<ScriptedServer>();
    Configure();
  }
  void TearDown() override {
    // The base class resets the world and the framework while the server still exists, and the
    // server is stopped after that.
    SessionFixture::TearDown();
    _server.reset();
  }
  void Configure() { NetworkManager::Configure("http://127.0.0.1:" + std::to_string(_server->Port()), "guest", "pw"); }
  // Lets one test run many cases, each from a fresh session. The address and the observer are set
  // again after the framework reset, and both records of requests are emptied so that counts start
  // from zero. Scripted answers carry over, so a case has to set the ones it depends on.
  void Restart() {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    Configure();
    ObservePosts();
    _posts.clear();
    _server->Clear();
  }
  std::unique_ptr<ScriptedServer> _server;
};

constexpr const char* kSession = R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false}})";

TEST_F(ScriptedSessionTest, FailedTransfersAreSentExactly61Times) {
  auto* popup = MakePopup();
  auto* panel = MakeLoginPanel("kid", "pw");
  // A 500 counts as a failed transfer although the server did answer, so the request is repeated:
  // one first try and 60 more.
  _server->Set("game/login", {500, R"({"status":500,"error":"Internal"})"});
  Engine::LogCapture log;
  NetworkManager::AndroidLogin(true);
  ASSERT_TRUE(Pump([&] { return _server->Bodies().size() >= 61 && Idle(); }));
  // Gives a 62nd try the time to show up before the count is taken.
  Frames(30);
  const auto bodies = _server->Bodies();
  ASSERT_EQ(bodies.size(), 61u);
  // A repeat must carry the same form as the first try, with the fields in the same order.
  for (auto& b : bodies) EXPECT_EQ(b, bodies.front());
  EXPECT_EQ(bodies.front(), "game/login?gameNo=13&loginId=guest&loginPw=pw");
  // After the last try the panel says that the server cannot be reached, and the child may press
  // the login buttons again.
  EXPECT_FALSE(popup->IsShown());
  EXPECT_TRUE(panel->errorObject->ActiveSelf());
  EXPECT_EQ(panel->errorText->GetText(), NetworkManager::kUnreachableMessage);
  EXPECT_FALSE(NetworkManager::isLoginning);
  // Running out of tries is logged as a warning and not as an error, since the login can simply be
  // pressed again.
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "may try again"));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);

  // With an error callback, the server's status arrives after the last try.
  _server->Clear();
  _server->Set("game/any", {503, R"({"timestamp":"t","status":503,"error":"Busy","path":"/api/game/any"})"});
  std::vector<std::string> statuses;
  auto* manager = NetworkManager::Instance();
  // Calls the connection routine directly, without fields and without a success callback, so only
  // the error callback can report the outcome.
  manager->StartRoutine(manager->GameConnect("game/any", {}, nullptr, [&](const std::string& s) { statuses.push_back(s); }));
  ASSERT_TRUE(Pump([&] { return !statuses.empty(); }));
  EXPECT_EQ(_server->Bodies().size(), 61u);
  // One entry for 61 tries: the callback runs once at the end, not after each failure.
  EXPECT_EQ(statuses, (std::vector<std::string>{"503"}));
}

TEST_F(ScriptedSessionTest, HugeAnswerIsAFailedTransfer) {
  // The body is 12 bytes over the limit, ten spaces and "{}". It would be valid JSON if it were
  // read whole, so only its size can make it fail, and it is repeated like any other failed
  // transfer.
  _server->Set("game/login", {200, std::string(NetworkManager::kMaxAnswerBytes + 10, ' ') + "{}"});
  NetworkManager::AndroidLogin(true);
  ASSERT_TRUE(Pump([&] { return _server->Bodies().size() >= 61 && Idle(); }));
  EXPECT_EQ(_server->Bodies().size(), 61u);
  EXPECT_TRUE(NetworkManager::uuid.empty());
}

// Each row scripts one answer with status 200 and states what the session and the screen look like
// afterwards. The code picks the way: 1 with a text uuid logs in, -1 goes back to the panel, -2
// opens the popup, and another number shows nothing.
TEST_F(ScriptedSessionTest, LoginAnswers) {
  struct Case {
    const char* name;
    std::string body;
    std::string uuid;      // expected afterwards
    bool loginning;        // isLoginning afterwards
    bool panelShown;       // the panel's object still active
    bool errorShown;       // the panel's error area
    bool popupShown;
    std::string text;      // error area or popup text
  };
  // For example, "refused" has code -1: uuid stays empty, isLoginning drops to false so the
  // buttons work again, and the panel shows the server's text. With "fatal", code -2, isLoginning
  // stays true and the text goes to the popup instead. An answer that cannot be read, or a success
  // without a usable uuid, ends like an unreachable server.
  const std::vector<Case> cases = {
      {"success", R"({"code":1,"data":{"uuid":"s-1"}})", "s-1", true, false, false, false, ""},
      {"refused", R"({"code":-1,"error":"비밀번호가 틀렸어요."})", "", false, true, true, false, "비밀번호가 틀렸어요."},
      {"refused without text", R"({"code":-1})", "", false, true, true, false, ""},
      {"fatal", R"({"code":-2,"error":"서버 오류"})", "", true, true, false, true, "서버 오류"},
      {"unknown code", R"({"code":7})", "", true, true, false, false, ""},
      {"not JSON", "<html>oops</html>", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"not an object", "[1,2]", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"code as text", R"({"code":"1","data":{"uuid":"s-1"}})", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"code with a fraction", R"({"code":1.5})", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"success without data", R"({"code":1})", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"uuid of the wrong type", R"({"code":1,"data":{"uuid":5}})", "", false, true, true, false, NetworkManager::kUnreachableMessage},
      {"empty body", "", "", false, true, true, false, NetworkManager::kUnreachableMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    auto* popup = MakePopup();
    auto* panel = MakeLoginPanel("kid", "pw");
    _server->Set("game/login", {200, c.body});
    Engine::LogCapture log;
    NetworkManager::AndroidLogin(false);
    // Exactly one request is expected even for unreadable bodies: a transfer that came through
    // with status 200 is not repeated, unlike the 500 above.
    ASSERT_TRUE(Pump([&] { return _server->Bodies().size() == 1 && Idle(); }));
    Frames(2);
    EXPECT_EQ(_server->Bodies().size(), 1u);
    EXPECT_EQ(NetworkManager::uuid, c.uuid);
    EXPECT_EQ(NetworkManager::isLoginning, c.loginning);
    EXPECT_EQ(panel->Owner()->ActiveSelf(), c.panelShown);
    EXPECT_EQ(panel->errorObject->ActiveSelf(), c.errorShown);
    EXPECT_EQ(popup->IsShown(), c.popupShown);
    if (c.errorShown) {
      EXPECT_EQ(panel->errorText->GetText(), c.text);
    }
    if (c.popupShown) {
      EXPECT_EQ(popup->message->GetText(), c.text);
      // A fatal answer leaves no way to cancel the popup.
      EXPECT_FALSE(popup->cancelButton->ActiveSelf());
    }
  }
}

// The session start is tested alone: uuid is set by hand, so no game/login comes first. The rows
// show how far a partly bad answer is used, as the session still starts when the times or the
// progress are unusable.
TEST_F(ScriptedSessionTest, SessionAnswers) {
  struct Case {
    const char* name;
    std::string body;
    bool login;
    std::string userNo;
    bool minuteLoop;
    int schoolClass;  // 3: the placeholder's, not restored
    int stage;
    int entranceChanges;
    bool closing;  // a closing period was taken
    bool popupShown;
  };
  // In "restore", grade 4 and stage 2 are both in range, so SchoolClass becomes 4, SelectStage 2
  // and the entrance is told once. In "one-digit hour" the same grade and stage are ignored,
  // because "7:00" fails before the progress is reached; the login and the minute loop go on. In
  // "no data" isLogin is set, but without a user number no loop starts.
  const std::vector<Case> cases = {
      {"restore", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"startTime":"22:00","endTime":"07:00","lastGrade":4,"lastStage":2,"lastLevel":0})",
       true, "u-7", true, 4, 2, 1, true, false},
      {"one-digit hour fails the pattern", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"startTime":"22:00","endTime":"7:00","lastGrade":4,"lastStage":2,"lastLevel":0})",
       true, "u-7", true, 3, 0, 0, false, false},
      // Only a grade of 3-6 and a stage of 1-6 is a stage of the game to restore.
      {"only the level set", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":true},"lastGrade":0,"lastStage":0,"lastLevel":2})",
       true, "u-7", true, 3, 0, 0, false, false},
      {"grade and stage out of range", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"lastGrade":999,"lastStage":-7})",
       true, "u-7", true, 3, 0, 0, false, false},
      {"largest integers", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"lastGrade":2147483647,"lastStage":2147483647})",
       true, "u-7", true, 3, 0, 0, false, false},
      {"stage 7", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"lastGrade":6,"lastStage":7})",
       true, "u-7", true, 3, 0, 0, false, false},
      {"last stage of the last grade", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"lastGrade":6,"lastStage":6})",
       true, "u-7", true, 6, 6, 1, false, false},
      {"nothing to restore", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"startTime":null,"endTime":null})",
       true, "u-7", true, 3, 0, 0, false, false},
      {"user number as a number", R"({"code":1,"data":{"userNo":12345,"uuid":"s-1","isGuest":false}})", true, "12345",
       true, 3, 0, 0, false, false},
      {"grade of the wrong type", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"lastGrade":"4","lastStage":2})",
       true, "u-7", true, 3, 0, 0, false, false},
      // The end is read first and stays; the start fails and the rest is skipped.
      {"time of the wrong type", R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"startTime":2200,"endTime":"07:00","lastGrade":4,"lastStage":1})",
       true, "u-7", true, 3, 0, 0, true, false},
      {"no data", R"({"code":1})", true, "", false, 3, 0, 0, false, false},
      {"refused", R"({"code":-1,"error":"세션이 끝났어요."})", false, "", false, 3, 0, 0, false, true},
      {"not JSON", "Service Unavailable", false, "", false, 3, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Noon lies outside 22:00 to 07:00, so the closing period does not open the popup here and a
    // shown popup can only come from the answer.
    NetworkManager::SetClock([] { return Kavo::KDateTime{2024, 5, 10, 12, 0, 0, 0}; });
    MbNetDataCenter::InitVirtualDatas();
    auto* popup = MakePopup();
    auto* entrance = MakeEntrance();
    // Each row replaces the previous script for this path, which Restart leaves in place.
    _server->Set("game/userInfo", {200, c.body});
    _server->Set("game/over", {200, R"({"code":1})"});
    NetworkManager::uuid = "s-1";
    NetworkManager::Login();
    ASSERT_TRUE(Pump([&] { return CountPosts("game/userInfo") == 1 && Idle(); }));
    Frames(2);
    EXPECT_EQ(NetworkManager::isLogin, c.login);
    EXPECT_EQ(NetworkManager::userNo, c.userNo);
    // The loop sends its first signal at once, so a few frames are enough to see whether it runs.
    EXPECT_EQ(CountPosts("game/over") > 0, c.minuteLoop);
    EXPECT_EQ(MbNetDataCenter::User->SchoolClass, c.schoolClass);
    EXPECT_EQ(MbNetDataCenter::SelectStage, c.stage);
    EXPECT_EQ(entrance->changes, c.entranceChanges);
    // The end time alone is compared, because in "time of the wrong type" the end is taken and the
    // start is not.
    EXPECT_EQ(NetworkManager::shutDownEndDateTime != Kavo::KDateTime{}, c.closing);
    EXPECT_EQ(popup->IsShown(), c.popupShown);
  }
}

TEST_F(ScriptedSessionTest, AnAnswerThatNeverComes) {
  // Short enough for several tries to time out within the frames that the test allows.
  NetworkManager::SetRequestTimeout(0.3f);
  _server->Set("game/login", {200, R"({"code":1,"data":{"uuid":"late"}})"});
  _server->Hold();
  NetworkManager::AndroidLogin(true);
  // The game goes on while the tries time out one after another.
  Pump([&] { return _server->Bodies().size() >= 3; }, 400);
  // Two requests prove that a try was given up and followed by another; the third that Pump waits
  // for is not required.
  EXPECT_GE(_server->Bodies().size(), 2u);
  EXPECT_TRUE(NetworkManager::uuid.empty());
  EXPECT_TRUE(NetworkManager::isLoginning);
  // Compared right after the second press, without a frame in between, so a repeat of the first
  // login cannot blur the count.
  const auto posted = _posts.size();
  NetworkManager::AndroidLogin(true);  // pressed again: nothing new is sent
  EXPECT_EQ(_posts.size(), posted);
  // When the server answers again, a later try gets through.
  _server->Release();
  EXPECT_TRUE(Pump([] { return NetworkManager::uuid == "late"; }));
}

// "다른 친구로 로그인": the session ends with its last signal and leaves nothing of the child
// behind, and the next child's session runs one minute loop, not two.
TEST_F(ScriptedSessionTest, LogOutEndsTheSessionAndTheNextLoginRunsOneMinuteLoop) {
  _server->Set("game/login", {200, R"({"code":1,"data":{"uuid":"s-1"}})"});
  _server->Set("game/userInfo", {200, R"({"code":1,"data":{"userNo":"u-7","uuid":"s-1","isGuest":false},"startTime":"22:00","endTime":"07:00"})"});
  _server->Set("game/over", {200, R"({"code":1})"});
  std::vector<std::string> owners;
  // Receives the login id when a session begins and an empty string when it ends, which gives
  // {"kid1", ""} after one round.
  NetworkManager::SetSessionListener([&](const std::string& id) { owners.push_back(id); });
  auto* panel = MakeLoginPanel("kid1", "pw");
  auto logIn = [&] {
    NetworkManager::AndroidLogin(false);
    ASSERT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
    NetworkManager::Login();
    ASSERT_TRUE(Pump([] { return NetworkManager::isLogin; }));
  };
  auto minute = [&] { Frames(183, 1.0f / 3); };  // 61 s of game time (a frame is at most 1/3 s)
  logIn();
  EXPECT_EQ(NetworkManager::LoginId(), "kid1");
  EXPECT_EQ(CountPosts("game/over"), 1);
  // Moves the record away from its placeholder value 3, so that the check after LogOut can tell
  // whether it was put back.
  MbNetDataCenter::User->SchoolClass = 6;

  NetworkManager::LogOut();
  // Counted without stepping a frame, so the last signal has to be posted inside LogOut itself. It
  // still carries "u-7" although userNo is empty afterwards: the form is built before the session
  // is cleared.
  EXPECT_EQ(CountPosts("game/over"), 2);
  EXPECT_EQ(_posts.back().Field("userNo"), "u-7");
  EXPECT_FALSE(NetworkManager::isLogin);
  EXPECT_FALSE(NetworkManager::isLoginning);
  EXPECT_TRUE(NetworkManager::userNo.empty());
  EXPECT_TRUE(NetworkManager::uuid.empty());
  EXPECT_TRUE(NetworkManager::LoginId().empty());
  EXPECT_EQ(NetworkManager::shutDownStartDateTime, Kavo::KDateTime{});
  EXPECT_EQ(NetworkManager::shutDownEndDateTime, Kavo::KDateTime{});
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 3);  // the placeholder record again
  EXPECT_EQ(owners, (std::vector<std::string>{"kid1", ""}));
  minute();
  EXPECT_EQ(CountPosts("game/over"), 2);  // the loop stopped with the session

  // The successful login hid the panel. Activation empties the inputs, so the new id and password
  // are typed after it.
  panel->Owner()->SetActive(true);
  panel->idInput->SetText("kid2");
  panel->passwordInput->SetText("pw");
  logIn();
  // The second session's own first signal makes three.
  EXPECT_EQ(CountPosts("game/over"), 3);
  minute();
  // One minute adds one signal. A loop left over from the first child would add another and give
  // five.
  EXPECT_EQ(CountPosts("game/over"), 4);
  EXPECT_EQ(owners.back(), "kid2");
}

TEST_F(ScriptedSessionTest, TheLoginPanelTellsWhyALoginDidNotHappen) {
  auto* panel = MakeLoginPanel("kid", "pw");
  // A refused guest is the set-up's fault, not a wrong password.
  _server->Set("game/login", {200, R"({"code":-1,"error":"아이디 또는 비밀번호가 맞지 않아요."})"});
  // The server's text speaks of a wrong password, which a guest never typed, so the panel is
  // expected to show its own message for this case.
  NetworkManager::AndroidLogin(true);
  EXPECT_EQ(panel->errorText->GetText(), NetworkManager::kConnectingMessage);
  ASSERT_TRUE(Pump([] { return !NetworkManager::isLoginning; }));
  EXPECT_EQ(panel->errorText->GetText(), NetworkManager::kGuestRefusedMessage);
  // Typing again clears the message.
  panel->idInput->SetText("kid2");
  EXPECT_FALSE(panel->errorObject->ActiveSelf());

  // No server on the port at all: every try fails at once, and the last one says so.
  int closed = 0;
  {
    // Takes a port that was free a moment ago and gives it back at the end of the block, so that
    // connecting to it is refused at once instead of timing out.
    ScriptedServer gone;
    closed = gone.Port();
  }
  NetworkManager::Configure("http://127.0.0.1:" + std::to_string(closed), "guest", "pw");
  NetworkManager::AndroidLogin(false);
  ASSERT_TRUE(Pump([] { return !NetworkManager::isLoginning; }));
  // The refused guest login above is still in _posts, hence the extra 1; the observer sees each
  // try separately.
  EXPECT_EQ(CountPosts("game/login"), 1 + NetworkManager::kMaxTries);
  EXPECT_TRUE(panel->errorObject->ActiveSelf());
  EXPECT_EQ(panel->errorText->GetText(), NetworkManager::kUnreachableMessage);
}

// A server that stops answering in the middle of play: a calm sign while it is gone, none once
// it answers again, and play goes on.
TEST_F(ScriptedSessionTest, OfflineSignFollowsTheServer) {
  auto* popup = MakePopup();
  // MakePopup does not build the sign, so it is added here and starts hidden.
  popup->offlineSign = Engine::CreateUiObject("Offline", popup->Owner());
  popup->offlineSign->SetActive(false);
  _server->Set("game/over", {200, R"({"code":1})"});
  int closed = 0;
  {
    ScriptedServer gone;
    closed = gone.Port();
  }
  // A user number is enough for QuitGame to send its signal, so no login is needed.
  NetworkManager::userNo = "u-7";
  NetworkManager::Configure("http://127.0.0.1:" + std::to_string(closed), "guest", "pw");
  NetworkManager::QuitGame(false);
  ASSERT_TRUE(Pump([] { return NetworkManager::IsOffline(); }));
  EXPECT_TRUE(popup->offlineSign->ActiveSelf());
  EXPECT_FALSE(popup->IsShown());
  // Lets the first signal use up its tries before the address changes, so that the recovery below
  // comes from the new signal and not from a late repeat.
  ASSERT_TRUE(Pump([&] { return CountPosts("game/over") == NetworkManager::kMaxTries && Idle(); }));
  Frames(2);
  Configure();
  NetworkManager::QuitGame(false);
  ASSERT_TRUE(Pump([] { return !NetworkManager::IsOffline(); }));
  EXPECT_FALSE(popup->offlineSign->ActiveSelf());
}

TEST_F(ScriptedSessionTest, DeeplyNestedAnswersAreRefusedAndNeverLoggedWhole) {
  // An error body nested 100,000 deep once crashed the report after the last try.
  const std::string deep = R"({"status":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  _server->Set("game/any", {500, deep});
  std::vector<std::string> statuses;
  auto* manager = NetworkManager::Instance();
  manager->StartRoutine(manager->GameConnect("game/any", {}, nullptr, [&](const std::string& s) { statuses.push_back(s); }));
  ASSERT_TRUE(Pump([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses, (std::vector<std::string>{"500"}));

  // A long status is cut for the caller, at a character boundary.
  _server->Clear();
  std::string wide;
  // The character takes three bytes in UTF-8, so the text is 1200 bytes long and a cut at an
  // arbitrary byte could split one.
  for (int i = 0; i < 400; ++i) wide += "가";
  _server->Set("game/wide", {500, R"({"status":")" + wide + R"("})"});
  statuses.clear();
  manager->StartRoutine(manager->GameConnect("game/wide", {}, nullptr, [&](const std::string& s) { statuses.push_back(s); }));
  ASSERT_TRUE(Pump([&] { return !statuses.empty(); }));
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_LT(statuses.front().size(), 300u);
  // Searching backwards from position 0 can match only there, so this checks that the text begins
  // with the two characters.
  EXPECT_EQ(statuses.front().rfind("가가", 0), 0u);
  EXPECT_EQ(statuses.front().substr(statuses.front().size() - 3), "...");

  // The progress save's answer is read, and only what matters of it is logged.
  NetworkManager::userNo = "u-7";
  // Two ways to make a log line huge: deep nesting, and a valid answer with a 100,000-character
  // error text. Both come with status 200, so each is sent once.
  for (const std::string& body : {deep, R"({"code":1,"error":")" + std::string(100000, 'x') + R"("})"}) {
    _server->Clear();
    _server->Set("game/prog/save", {200, body});
    Engine::LogCapture log;
    NetworkManager::StageClear(3, 1, 0);
    ASSERT_TRUE(Pump([&] { return _server->Bodies().size() == 1 && Idle(); }));
    Frames(2);
    // Without this check the loop below would pass on an empty log.
    ASSERT_FALSE(log.Lines().empty());
    for (const auto& line : log.Lines()) EXPECT_LT(line.text.size(), 400u);
  }
}

// The default is already the upper limit: 600 is brought down to 10, while a shorter time such as
// 0.3 is kept as given.
TEST_F(ScriptedSessionTest, RequestTimeOutIsAtMostTenSeconds) {
  EXPECT_EQ(NetworkManager::RequestTimeout(), 10.0f);
  NetworkManager::SetRequestTimeout(600);
  EXPECT_EQ(NetworkManager::RequestTimeout(), 10.0f);
  NetworkManager::SetRequestTimeout(0.3f);
  EXPECT_EQ(NetworkManager::RequestTimeout(), 0.3f);
}

TEST_F(ScriptedSessionTest, ARedirectNeverCarriesTheLoginElsewhere) {
  ScriptedServer elsewhere;
  // This server would grant the login, so following the redirect would show up as a uuid as well
  // as in its bodies.
  elsewhere.Set("game/login", {200, R"({"code":1,"data":{"uuid":"stolen"}})"});
  const std::string targets[] = {"http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/api/game/login",
                                 "http://nowhere.invalid/api/game/login"};
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    Restart();
    MakeLoginPanel("kid", "secret");
    // A 307 asks the client to send the same method and body again to the new place, so following
    // it would pass on the id and password. The second target's host ends in "invalid", a reserved
    // name that does not resolve.
    _server->Set("game/login", {307, "", target});
    NetworkManager::AndroidLogin(false);
    // Every try goes to the configured server only, and none of them is taken as an answer.
    ASSERT_TRUE(Pump([&] { return _server->Bodies().size() >= 61 && Idle(); }));
    // Leaves time for a late request to either server before the counts are checked.
    Frames(30);
    EXPECT_EQ(_server->Bodies().size(), 61u);
    EXPECT_TRUE(elsewhere.Bodies().empty());
    EXPECT_TRUE(NetworkManager::uuid.empty());
    EXPECT_FALSE(NetworkManager::isLoginning);
  }
}

}  // namespace
