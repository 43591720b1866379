// The login panel and the popup of the shipped main scene, in process against the embedded school
// server: taps go through the script runner (injected pointer input), typing through injected
// text and keys, since scripts have no command for typing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/embedded_server.h"
#include "app/script_runner.h"
#include "engine/core/paths.h"
#include "engine/net/web_request.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/input_field.h"
#include "framework/net/k_http_transport.h"
#include "game/server/log_in_panel.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"
#include "game/shell/k_scene_manager.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPanel = "MbScene_Enterance/LogInPanel";
constexpr const char* kGuestId = "guest";
constexpr const char* kGuestPw = "mossbrick2024";

class LoginPanelTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    NetworkManager::Reset();
    static std::atomic<int> s_run{0};
    _dataDir = fs::temp_directory_path() / ("mb-login-test-" + std::to_string(getpid()) + "-" + std::to_string(s_run++));
    fs::remove_all(_dataDir);
    fs::create_directories(_dataDir);
    Engine::Paths::SetDataDir(_dataDir);
    const fs::path config = _dataDir / "mossbrick.json";
    std::ofstream(config) << R"({"serverUrl": "", "guestLoginId": ")" << kGuestId << R"(", "guestLoginPw": ")" << kGuestPw
                          << R"("})";
    MbLaunchOptions options;
    options.configFile = config.string();
    std::string error;
    ASSERT_TRUE(MbAppSetup(options, &error)) << error;
    ASSERT_TRUE(Engine::SceneFiles::LoadScene("Main"));
    ASSERT_TRUE(Play("until-tappable " + std::string(kPanel) + "/Panel/Btn_LogIn 10"));
    panel = Engine::World::FindObjectOfType<LogInPanel>();
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    Engine::World::Reset();
    MbAppShutdown();
    NetworkManager::Reset();
    ShellTest::TearDown();
    std::error_code ec;
    fs::remove_all(_dataDir, ec);
  }

  // Runs script lines to their end; false (with the runner's failure) when a step failed.
  ::testing::AssertionResult Play(const std::string& script) {
    ::Mossbrick::ScriptRunner runner;
    std::string error;
    if (!runner.Load(script, &error)) return ::testing::AssertionFailure() << "load: " << error;
    // The runner's own time-outs end a script; this only stops one that would never end. Frames
    // while an answer of the embedded server is outstanding do not count: they are quick, and on
    // a busy machine the answer (after the sample accounts' hashes) takes however long it takes.
    for (int n = 0; n < 6000 && runner.BeforeFrame();) {
      Frames();
      if (Engine::WebRequests::InFlight() == 0 && Kavo::KHttpTransport::ActiveCount() == 0) ++n;
    }
    if (!runner.Finished()) return ::testing::AssertionFailure() << "the script did not end: " << script;
    if (runner.Failed()) return ::testing::AssertionFailure() << runner.Failure();
    return ::testing::AssertionSuccess();
  }
  // Taps a field and types into it as the on-screen keyboard would.
  void Type(const std::string& field, const std::string& utf8, int backspaces = 0) {
    ASSERT_TRUE(Play("tap " + std::string(kPanel) + "/Panel/" + field));
    for (int i = 0; i < backspaces; ++i) {
      Engine::Input::InjectKey(Engine::KeyCode::Backspace, true);
      Frames();
      Engine::Input::InjectKey(Engine::KeyCode::Backspace, false);
      Frames();
    }
    Engine::Input::InjectText(utf8);
    Frames(2);
  }
  void Key(Engine::KeyCode key) {
    Engine::Input::InjectKey(key, true);
    Frames();
    Engine::Input::InjectKey(key, false);
    Frames();
  }
  std::string Shown(const std::string& field) {
    std::string why;
    Engine::SceneObject* label = ::Mossbrick::ScriptRunner::FindObject(std::string(kPanel) + "/Panel/" + field + "/Text", &why);
    return label ? label->GetComponent<Engine::Text>()->text : why;
  }

  LogInPanel* panel = nullptr;

 private:
  fs::path _dataDir;
};

TEST_F(LoginPanelTest, WrongPasswordShowsTheServersMessageThenTheRightOneHidesThePanel) {
  Type("Input_Id", "student1");
  Type("Input_Password", "wrong-pw");
  EXPECT_EQ(panel->idInput->GetText(), "student1");
  EXPECT_EQ(Shown("Input_Password"), "●●●●●●●●");
  // 보기 shows the password, a second press masks it again; the label names the next press.
  const std::string view = std::string(kPanel) + "/Panel/Btn_ViewPassword";
  ASSERT_TRUE(Play("expect-text " + view + " 보기\ntap " + view + "\nexpect-text " + view + " 숨기기"));
  EXPECT_EQ(Shown("Input_Password"), "wrong-pw");
  ASSERT_TRUE(Play("tap " + view + "\nexpect-text " + view + " 보기"));
  EXPECT_EQ(Shown("Input_Password"), "●●●●●●●●");

  ASSERT_TRUE(Play(std::string("tap ") + kPanel + "/Panel/Btn_LogIn\n"
                   "until-text " + kPanel + "/Panel/Error \"아이디 또는 비밀번호가 맞지 않아요.\" 30\n"
                   "expect-active " + kPanel + "\n"
                   "expect-log \"login refused for \\\"student1\\\"\"\n"
                   "expect-inactive PopupManager/PopupBox"));
  // The child may try again at once: the refusal ended the login under way.
  EXPECT_FALSE(NetworkManager::isLoginning);
  EXPECT_TRUE(NetworkManager::uuid.empty());

  Type("Input_Password", "mossbrick1", 8);
  EXPECT_EQ(panel->passwordInput->GetText(), "mossbrick1");
  ASSERT_TRUE(Play(std::string("tap ") + kPanel + "/Panel/Btn_LogIn\n"
                   "until-inactive " + kPanel + " 30\n"
                   "tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart\n"
                   "until-active MbScene_Enterance/Canvas_Enterance/SelectClass 2"));
  EXPECT_FALSE(NetworkManager::uuid.empty());
  // The start button began the session: an account, not a guest.
  for (int i = 0; i < 3000 && !NetworkManager::isLogin; ++i) Frames();
  EXPECT_TRUE(NetworkManager::isLogin);
  EXPECT_FALSE(NetworkManager::isGuestLogin);
}

TEST_F(LoginPanelTest, PopupCoversEverythingAndItsButtonsRunTheirActions) {
  PopupManager* popup = PopupManager::Instance();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->CanShow());  // the scene's, with its box, not an empty one made on demand
  int confirmed = 0, cancelled = 0;
  popup->PopupOpen(true, "정말 그만할까요?", [&] { ++confirmed; }, [&] { ++cancelled; });
  ASSERT_TRUE(Play("expect-text PopupManager/PopupBox/Popup/Text_Message \"정말 그만할까요?\"\n"
                   "tap PopupManager/PopupBox/Popup/Buttons/Btn_Confirm\n"
                   "expect-active PopupManager/PopupBox\n"
                   "tap PopupManager/PopupBox/Popup/Buttons/Btn_Cancel\n"
                   "expect-inactive PopupManager/PopupBox"));
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 1);
  // The session's fatal messages come without a cancel button; the panel under it takes no taps.
  popup->PopupOpen(false, "종료시간이 되어 게임이 종료됩니다.", [&] { ++confirmed; }, nullptr);
  EXPECT_FALSE(Play("until-tappable " + std::string(kPanel) + "/Panel/Btn_Guest 0.2"));
  ASSERT_TRUE(Play("expect-inactive PopupManager/PopupBox/Popup/Buttons/Btn_Cancel\n"
                   "tap PopupManager/PopupBox/Popup/Buttons/Btn_Confirm"));
  EXPECT_EQ(confirmed, 2);
}

// The keyboard as a desktop user expects it: Tab goes to the password (which stays masked),
// Enter logs in, Esc asks before quitting and closes the question again.
TEST_F(LoginPanelTest, TabEnterAndEscape) {
  Type("Input_Id", "student1");
  Key(Engine::KeyCode::Tab);
  Engine::Input::InjectText("mossbrick1");
  Frames(2);
  EXPECT_EQ(panel->idInput->GetText(), "student1");
  EXPECT_EQ(panel->passwordInput->GetText(), "mossbrick1");
  EXPECT_EQ(Shown("Input_Password"), "●●●●●●●●●●");
  Key(Engine::KeyCode::Escape);
  ASSERT_TRUE(Play("until-active PopupManager/PopupBox 1\n"
                   "expect-text PopupManager/PopupBox/Popup/Text_Message \"게임을 끝낼까요?\"\n"
                   "expect-text PopupManager/PopupBox/Popup/Buttons/Btn_Confirm \"끝내기\""));
  Key(Engine::KeyCode::Escape);
  ASSERT_TRUE(Play("until-inactive PopupManager/PopupBox 1"));
  EXPECT_FALSE(Engine::World::QuitRequested());
  Key(Engine::KeyCode::Return);
  ASSERT_TRUE(Play("until-inactive " + std::string(kPanel) + " 30"));
}

// A shared tablet: the next child logs in after "다른 친구로 로그인", with empty fields, and
// the first child's session is gone.
TEST_F(LoginPanelTest, AnotherChildLogsInAfterTheFirstLogsOut) {
  ASSERT_TRUE(Play(std::string("tap ") + kPanel + "/Panel/Btn_Guest\n"
                   "until-inactive " + kPanel + " 30\n"
                   "tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart\n"
                   "until-tappable MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Close 2\n"
                   "tap MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Close\n"
                   "until-inactive MbScene_Enterance/Canvas_Enterance/SelectClass 2"));
  for (int i = 0; i < 3000 && !NetworkManager::isLogin; ++i) Frames();
  ASSERT_TRUE(NetworkManager::isLogin);
  ASSERT_TRUE(Play("tap MbScene_Enterance/Canvas_Enterance/Btn_ChangeUser\n"
                   "until-tappable " + std::string(kPanel) + "/Panel/Btn_LogIn 2"));
  EXPECT_FALSE(NetworkManager::isLogin);
  EXPECT_FALSE(NetworkManager::isLoginning);
  EXPECT_TRUE(NetworkManager::uuid.empty());
  EXPECT_TRUE(NetworkManager::userNo.empty());
  EXPECT_TRUE(panel->idInput->GetText().empty());
  EXPECT_EQ(Shown("Input_Password"), "");
  Type("Input_Id", "student2");
  Type("Input_Password", "mossbrick2");
  ASSERT_TRUE(Play(std::string("tap ") + kPanel + "/Panel/Btn_LogIn\n"
                   "until-inactive " + kPanel + " 30"));
  EXPECT_EQ(NetworkManager::LoginId(), "student2");
}

// The leave box is modal: what lies under it takes no tap, and a scene change never leaves it
// open over the next scene.
TEST_F(LoginPanelTest, TheLeaveBoxBlocksTheLobby) {
  ASSERT_TRUE(Play(std::string("tap ") + kPanel + "/Panel/Btn_Guest\n"
                   "until-inactive " + kPanel + " 30\n"
                   "tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart\n"
                   "tap MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4\n"
                   "until-tappable MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Exit 6\n"
                   "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Exit\n"
                   "until-tappable Button_No 2\n"
                   "expect-text Button_Yes \"처음 화면으로\""));
  std::string why;
  Engine::Vec2 point;
  for (const char* below : {"Btn_Quiz", "Btn_Ranking", "Btn_Exit"}) {
    Engine::SceneObject* button =
        ::Mossbrick::ScriptRunner::FindObject(std::string("MbScene_Lobby/Canvas_Lobby/BaseUI/") + below, &why);
    ASSERT_NE(button, nullptr) << why;
    EXPECT_FALSE(::Mossbrick::ScriptRunner::TapPoint(button, point, &why)) << below;
    EXPECT_NE(why.find("covered by"), std::string::npos) << why;
  }
  // Esc answers "No"; a scene change closes a box that is still open.
  Key(Engine::KeyCode::Escape);
  ASSERT_TRUE(Play("until-inactive KWindow_MessageBox 1\n"
                   "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Exit\n"
                   "until-active KWindow_MessageBox 1"));
  KSceneManager::Instance()->ChangeScene("MbScene_Quiz");
  EXPECT_TRUE(Play("expect-inactive KWindow_MessageBox"));
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
