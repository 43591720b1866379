// A progress save that fails every try against a loopback server is kept on the device and sent
// once after the next request that reaches the server, also after a restart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/storage/stored_settings.h"
#include "tests/game/server/session_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

// Answers each path with a status the test sets, and keeps the bodies it got.
class StatusServer {
 public:
  StatusServer() {
    // Handlers run on the server's own threads while the test thread calls Set and Count, so the
    // mutex guards both containers.
    _server.Post(R"(/api/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(_mutex);
      // Stores the path after /api/, a "?" and the raw form body as one string, so a post to
      // /api/game/over is kept as "game/over?userNo=...".
      _bodies.push_back(req.matches[1].str() + "?" + req.body);
      auto it = _status.find(req.matches[1].str());
      // A path no test has set answers 404.
      res.status = it != _status.end() ? it->second : 404;
      res.set_content(res.status == 200 ? R"({"code":1})" : R"({"status":500})", "application/json");
    });
    // Binding before the thread starts means the port is known as soon as the constructor returns.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Waits up to about a second (500 times 2 ms) for the listener, so that neither a request nor
    // stop() comes ahead of it.
    for (int i = 0; i < 500 && !_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~StatusServer() {
    // Stopping makes listen_after_bind return; without it the join would never end.
    _server.stop();
    _thread.join();
  }
  void Set(const std::string& path, int status) {
    std::lock_guard lock(_mutex);
    _status[path] = status;
  }
  int Count(const std::string& body) {
    std::lock_guard lock(_mutex);
    int n = 0;
    // Only an exact match of path and body counts, so a changed field or field order reads as 0.
    for (auto& b : _bodies) n += b == body;
    return n;
  }
  int Port() const { return _port; }

 private:
  httplib::Server _server;
  std::thread _thread;
  int _port = 0;
  std::mutex _mutex;
  std::map<std::string, int> _status;
  std::vector<std::string> _bodies;
};

class ProgressSaveTest : public MbTest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    Engine::StoredSettings::Reset();
    _server = std::make_unique<StatusServer>();
    // Needs the server to exist, since the address is built from its port.
    Configure();
  }
  void TearDown() override {
    SessionFixture::TearDown();
    Engine::StoredSettings::Reset();
    _server.reset();
  }
  void Configure() {
    NetworkManager::Configure("http://127.0.0.1:" + std::to_string(_server->Port()), "guest", "pw");
    NetworkManager::userNo = "u-7";
  }
  std::unique_ptr<StatusServer> _server;
};

constexpr const char* kSave = "game/prog/save?userNo=u-7&gameNo=13&grade=4&stageNum=2&level=0";

TEST_F(ProgressSaveTest, AFailedSaveIsKeptAndSentOnceAfterTheNextAnswer) {
  _server->Set("game/prog/save", 500);
  NetworkManager::StageClear(4, 2, 0);
  // Accepts more than 61 so that a surplus post ends the wait; the exact check after ten more
  // frames then catches it.
  ASSERT_TRUE(Pump([&] { return _server->Count(kSave) >= 61 && Idle(); }));
  Frames(10);
  EXPECT_EQ(_server->Count(kSave), 61);
  EXPECT_TRUE(Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey));

  // The device restarts; the server is back.
  Engine::World::Reset();
  Kavo::ResetFrameworkState();
  // The kept save has to outlast this reset, which the HasKey check below confirms before anything
  // is sent.
  Engine::StoredSettings::Reset();
  Configure();
  _server->Set("game/prog/save", 200);
  _server->Set("game/over", 200);
  ASSERT_TRUE(Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey));
  NetworkManager::QuitGame(false);
  // The server object lives through the restart and its count runs on: 61 failed tries plus one
  // resend make 62.
  ASSERT_TRUE(Pump([&] { return _server->Count(kSave) == 62 && Idle(); }));
  // A second answer sends nothing more: the kept save went out once.
  NetworkManager::QuitGame(false);
  ASSERT_TRUE(Pump([&] { return _server->Count("game/over?userNo=u-7&gameNo=13&uuid=") == 2 && Idle(); }));
  Frames(10);
  EXPECT_EQ(_server->Count(kSave), 62);
  EXPECT_FALSE(Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey));
}

TEST_F(ProgressSaveTest, ASaveThatGoesThroughKeepsNothing) {
  _server->Set("game/prog/save", 200);
  NetworkManager::StageClear(4, 2, 0);
  ASSERT_TRUE(Pump([&] { return _server->Count(kSave) == 1 && Idle(); }));
  Frames(5);
  EXPECT_EQ(_server->Count(kSave), 1);
  EXPECT_FALSE(Engine::StoredSettings::HasKey(NetworkManager::kKeptProgressSavesKey));
}

}  // namespace
