/*
 * Tests act on the session and then drive it by frames: Pump and Frames poll the web requests
 * first and step the world second, so one loop turn covers both the network and the game. Posts
 * reported by the network manager are turned into Post records and appended to _posts, where tests
 * count them by path or read their fields in sending order. SetUp has to run before a derived
 * class uses _dir or starts a server. The Make helpers need the world that SetUp has reset, and
 * another World::Reset calls for building their objects again.
 */
#pragma once
// A clean engine and framework, a data folder of its own, the post observer of the session, and
// helpers that build the login panel, the popup and an entrance stand-in the way a scene would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "framework/core/k_framework_state.h"
#include "game/server/log_in_panel.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"

namespace MbTest {

// Stands in for the entrance scene: the session asks it by name to move on after a restore.
class FakeEntrance : public Engine::Behaviour {
 public:
  int changes = 0;
  void ChangeScene() { ++changes; }
  BOOST_DESCRIBE_CLASS(FakeEntrance, (), (ChangeScene), (), ())
};

struct Post {
  std::string path;  // after "/api/"
  std::vector<std::pair<std::string, std::string>> fields;
  std::string Field(const std::string& name) const {
    for (auto& [n, v] : fields)
      if (n == name) return v;
    // Tells a field that was not sent from one sent with an empty value.
    return "<none>";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& f : fields) out.push_back(f.first);
    return out;
  }
};

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of each
    // other's folders; the removal below clears what an earlier run with the same id left.
    _dir = std::filesystem::temp_directory_path() /
           ("mb_session_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
    Engine::Paths::SetDataDir(_dir);
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    ObservePosts();
  }
  void TearDown() override {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    std::filesystem::remove_all(_dir);
  }

  void ObservePosts() {
    Kavo::Mossbrick::NetworkManager::SetPostObserver([this](const std::string& url, const Engine::WebForm& form) {
      Post p;
      const auto at = url.find("/api/");
      p.path = at == std::string::npos ? url : url.substr(at + 5);
      for (auto& f : form.Fields()) p.fields.emplace_back(f.name, f.value);
      _posts.push_back(std::move(p));
    });
  }
  int CountPosts(const std::string& path) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (auto& p : _posts) n += p.path == path;
    return n;
  }

  // Steps frames (and waits briefly for the network) until `done` or the bound.
  bool Pump(const std::function<bool()>& done, int maxFrames = 3000, float dt = 1.0f / 30) {
    for (int i = 0; i < maxFrames; ++i) {
      // Checked before the step, so a condition that already holds costs no frame; the check after
      // the loop still counts what the last frame did.
      if (done()) return true;
      Engine::WebRequests::Poll(2);
      Engine::World::Step(dt);
    }
    return done();
  }
  // Runs exactly n frames with no early exit, for tests that measure time or wait to see that
  // nothing more happens.
  void Frames(int n, float dt = 1.0f / 30) {
    for (int i = 0; i < n; ++i) {
      Engine::WebRequests::Poll(1);
      Engine::World::Step(dt);
    }
  }
  bool Idle() { return Engine::WebRequests::InFlight() == 0; }

  Kavo::Mossbrick::LogInPanel* MakeLoginPanel(const std::string& id, const std::string& pw) {
    using namespace Engine;
    auto* root = CreateUiObject("LogInPanel");
    // The object stays inactive until its inputs and error area are wired, so activation finds the
    // fields set.
    root->SetActive(false);
    auto* panel = root->AddComponent<Kavo::Mossbrick::LogInPanel>();
    panel->idInput = CreateUiObject("Id", root)->AddComponent<InputField>();
    panel->passwordInput = CreateUiObject("Password", root)->AddComponent<InputField>();
    panel->passwordInput->contentType = ContentType::Password;
    auto* error = CreateUiObject("Error", root);
    panel->errorObject = error;
    panel->errorText = error->AddComponent<Text>();
    error->SetActive(false);
    root->SetActive(true);  // emptied on activation, then typed into
    panel->idInput->SetText(id);
    panel->passwordInput->SetText(pw);
    return panel;
  }

  Kavo::Mossbrick::PopupManager* MakePopup() {
    using namespace Engine;
    auto* root = CreateUiObject("Popup");
    root->SetActive(false);
    auto* popup = root->AddComponent<Kavo::Mossbrick::PopupManager>();
    auto* box = CreateUiObject("Box", root);
    popup->popupBox = box;
    popup->cancelButton = CreateUiObject("Cancel", box);
    popup->message = CreateUiObject("Message", box)->AddComponent<Text>();
    root->SetActive(true);
    return popup;
  }

  FakeEntrance* MakeEntrance() { return Engine::World::CreateObject("MbScene_Enterance")->AddComponent<FakeEntrance>(); }

  std::filesystem::path _dir;
  std::vector<Post> _posts;
};

}  // namespace MbTest
