// The login panel and the popup of the shipped main scene, in process against the embedded school
// server: taps go through the script runner (injected pointer input), typing through injected
// text and keys, since scripts have no command for typing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/script_runner.h"
#include "engine/core/paths.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/input_field.h"
#include "game/app_setup/mb_app_setup.h"
#include "game/server/log_in_panel.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"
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
    for (int n = 0; n < 6000 && runner.BeforeFrame(); ++n) Frames();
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
  // 보기 shows the password, a second press masks it again.
  ASSERT_TRUE(Play("tap " + std::string(kPanel) + "/Panel/Btn_ViewPassword"));
  EXPECT_EQ(Shown("Input_Password"), "wrong-pw");
  ASSERT_TRUE(Play("tap " + std::string(kPanel) + "/Panel/Btn_ViewPassword"));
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

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
