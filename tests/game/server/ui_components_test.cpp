// The login panel, the popup, the persistent singletons and the splash fade.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/button.h"
#include "game/server/fade_in_out_manager.h"
#include "session_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

class UiComponentsTest : public MbTest::SessionFixture {};

TEST(LoginTextRules, CheckStringAppliesTheRulesInOrder) {
  struct Case {
    const char* name;
    bool number, space, special, korean;
    std::string text;
    int min, max;
    bool ok;
    const char* message;  // the rule that failed
  };
  const std::vector<Case> cases = {
      {"digit after letters", false, false, false, false, "ab1", 2, 10, false, "숫자는 사용할 수 없습니다."},
      {"space between letters", false, false, false, false, "a b", 2, 10, false, "해당 문자는 공백을 포함하고 있습니다."},
      {"two Hangul syllables", false, false, false, false, "한글", 2, 10, false, "한국어는 사용할 수 없습니다."},
      {"length before anything", false, false, false, false, "a b!1한글abcd", 2, 10, false, "해당 문자는 너무 작습니다.(큽니다)"},
      {"too short", true, true, true, true, "a", 2, 10, false, "해당 문자는 너무 작습니다.(큽니다)"},
      {"Hangul counts as characters, not bytes", true, true, true, true, "가나다라마바사아자차", 2, 10, true, ""},
      {"special character", true, true, false, true, "ab_c", 2, 10, false, "특수문자는 사용할 수 없습니다."},
      {"everything allowed", true, true, true, true, "ab 1!한", 2, 10, true, ""},
      {"plain id", false, false, false, false, "student", 2, 10, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::LogCapture log;
    EXPECT_EQ(LogInPanel::CheckString(c.number, c.space, c.special, c.korean, c.text, c.min, c.max), c.ok);
    if (!c.ok) {
      ASSERT_EQ(log.Lines().size(), 1u);
      EXPECT_EQ(log.Lines()[0].text, c.message);
    }
  }
  for (const char* plain : {"abc", "123", "모스브릭", "a b", ""}) EXPECT_FALSE(LogInPanel::ContainsSpecialCharacter(plain)) << plain;
  for (const char* special : {"a!", "_", "a-b", "@"}) EXPECT_TRUE(LogInPanel::ContainsSpecialCharacter(special)) << special;
}

TEST_F(UiComponentsTest, LoginPanel) {
  auto* panel = MakeLoginPanel("kid", "secret");
  auto* root = panel->Owner();
  auto* view = Engine::CreateUiObject("View", root)->AddComponent<Engine::Button>();
  auto* login = Engine::CreateUiObject("Login", root)->AddComponent<Engine::Button>();
  // The listeners are added when the panel is created: build it again with its buttons set.
  root->SetActive(false);
  auto* wired = root->AddComponent<LogInPanel>();
  wired->idInput = panel->idInput;
  wired->passwordInput = panel->passwordInput;
  wired->viewPassword = view;
  wired->loginButton = login;
  Engine::World::DestroyImmediate(panel);
  root->SetActive(true);
  EXPECT_EQ(wired->idInput->GetText(), "");  // emptied on activation
  EXPECT_EQ(wired->passwordInput->GetText(), "");

  // The view button does nothing while the password is empty, then shows and masks in turn.
  view->Press();
  EXPECT_FALSE(wired->isViewPW);
  EXPECT_EQ(wired->passwordInput->contentType, Engine::ContentType::Password);
  wired->passwordInput->SetText("pw");
  view->Press();
  EXPECT_TRUE(wired->isViewPW);
  EXPECT_EQ(wired->passwordInput->contentType, Engine::ContentType::Standard);
  view->Press();
  EXPECT_FALSE(wired->isViewPW);
  EXPECT_EQ(wired->passwordInput->contentType, Engine::ContentType::Password);

  // The login button posts what was typed (no server is configured here, so the tries fail).
  wired->idInput->SetText("kid");
  login->Press();
  ASSERT_GE(_posts.size(), 1u);
  EXPECT_EQ(_posts[0].path, "game/login");
  EXPECT_EQ(_posts[0].Field("loginId"), "kid");
  EXPECT_EQ(_posts[0].Field("loginPw"), "pw");
}

TEST_F(UiComponentsTest, PopupOpensOnceAndKeepsItsActions) {
  auto* popup = MakePopup();
  EXPECT_FALSE(popup->IsShown());
  int confirmed = 0, other = 0, cancelled = 0;
  popup->PopupOpen(true, "first", [&] { ++confirmed; }, [&] { ++cancelled; });
  popup->PopupOpen(false, "second", [&] { ++other; }, nullptr);  // ignored while shown
  EXPECT_EQ(popup->message->GetText(), "first");
  EXPECT_TRUE(popup->cancelButton->ActiveSelf());
  popup->ConfirmButton();
  popup->CancelButton();
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(other, 0);
  EXPECT_TRUE(popup->IsShown());  // the buttons do not close it

  // Hidden by hand, not through ClosePopup: a null action keeps the earlier one.
  popup->popupBox->SetActive(false);
  popup->PopupOpen(false, "third", nullptr, nullptr);
  EXPECT_FALSE(popup->cancelButton->ActiveSelf());
  popup->ConfirmButton();
  EXPECT_EQ(confirmed, 2);
  popup->ClosePopup();
  EXPECT_FALSE(popup->IsShown());
  popup->PopupOpen(false, "fourth", nullptr, nullptr);
  popup->ConfirmButton();
  EXPECT_EQ(confirmed, 2);
}

TEST_F(UiComponentsTest, PersistentSingletons) {
  auto* first = MakePopup();
  EXPECT_EQ(PopupManager::Instance(), first);
  // A later scene brings its own popup along: it removes itself, the first keeps working.
  Engine::Ref<PopupManager> second(MakePopup());
  Engine::World::Step(1.0f / 30);
  EXPECT_FALSE(second);
  EXPECT_EQ(PopupManager::Instance(), first);
  first->PopupOpen(false, "still here", nullptr, nullptr);
  EXPECT_TRUE(first->IsShown());

  // Asked for with none in the scene, an instance is made, named after the class, and kept
  // across scene loads.
  EXPECT_FALSE(NetworkManager::HasInstance());
  auto* manager = NetworkManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Owner()->Name(), "NetworkManager");
  EXPECT_EQ(NetworkManager::Instance(), manager);
  Engine::World::ClearEngineScene();
  EXPECT_TRUE(NetworkManager::HasInstance());
}

TEST_F(UiComponentsTest, SplashFade) {
  std::vector<std::string> loaded;
  Engine::World::SetSceneLoader([&](const std::string& name) {
    loaded.push_back(name);
    return true;
  });
  struct Case {
    float duration, show;
    int framesToIn;   // frames (of 0.1 s) until the picture is fully in
    int framesToOut;  // frames until the next scene is asked for
  };
  for (const Case& c : {Case{0, 0.3f, 1, 4}, Case{1.0f, 0.5f, 10, 25}}) {
    SCOPED_TRACE(c.duration);
    loaded.clear();
    auto* object = Engine::CreateUiObject("Splash");
    object->SetActive(false);
    auto* fade = object->AddComponent<FadeInOutManager>();
    fade->canvasGroup = object->AddComponent<Engine::CanvasGroup>();
    fade->duration = c.duration;
    fade->showImageTIme = c.show;
    fade->nextSceneName = "Main";
    object->SetActive(true);
    int frame = 0;
    float mid = -1;
    while (!fade->isCompleteFade && frame < 100) {
      Engine::World::Step(0.1f);
      ++frame;
      if (frame == 5) mid = fade->canvasGroup->alpha;
    }
    EXPECT_EQ(frame, c.framesToIn);
    EXPECT_FLOAT_EQ(fade->canvasGroup->alpha, 1.0f);
    if (c.duration > 0) {
      EXPECT_NEAR(mid, 0.5f, 0.01f);
    }
    Engine::Ref<FadeInOutManager> alive(fade);
    while (loaded.empty() && frame < 100) {
      Engine::World::Step(0.1f);
      ++frame;
    }
    EXPECT_EQ(frame, c.framesToOut);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Main"}));
    Engine::World::Reset();
    Engine::World::SetSceneLoader([&](const std::string& name) {
      loaded.push_back(name);
      return true;
    });
  }
}

TEST_F(UiComponentsTest, SplashSceneFileLoads) {
  Engine::SceneFiles::Install();
  Engine::LogCapture log;
  ASSERT_TRUE(Engine::SceneFiles::LoadScene("Splash"));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
  auto* fade = Engine::World::FindObjectOfType<FadeInOutManager>();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(static_cast<bool>(fade->canvasGroup));
  EXPECT_FALSE(fade->nextSceneName.empty());
}

}  // namespace
