// The shipped main scene, loaded from its file: the start-up order, the entrance and the way into
// the lobby, and the lobby's composition.
#include "engine/scene_io/scene_files.h"
#include "game/arrangement/mb_house.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/mb_root.h"
#include "game/shell/mb_scene_enterance.h"
#include "game/shell/mb_scene_lobby.h"
#include "framework/ui/k_window_manager.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec2;
using Engine::Vec3;

class MainSceneTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Engine::SceneFiles::LoadScene("Main"));
    manager = KSceneManager::Instance();
    ASSERT_NE(manager, nullptr);
    Settle();
  }
  void Settle() {
    Frames();
    for (int i = 0; i < 600 && manager->IsChanging(); ++i) Frames();
  }
  Engine::SceneObject* Find(const std::string& path) {
    Engine::SceneObject* found = nullptr;
    Engine::World::ForEachObject(
        [&](Engine::SceneObject& o) {
          if (!found && o.Path() == path) found = &o;
          return !found;
        },
        true);
    return found;
  }
  void TapObject(const std::string& path) {
    Engine::SceneObject* o = Find(path);
    ASSERT_NE(o, nullptr) << path;
    Vec2 p;
    ASSERT_TRUE(TapPoint(o, p)) << path;
    Click(p);
  }
  static bool TapPoint(Engine::SceneObject* o, Vec2& p) {
    auto* rt = dynamic_cast<Engine::RectTransform*>(o->GetTransform());
    if (!rt || !o->ActiveInHierarchy()) return false;
    Vec3 corners[4];
    rt->GetWorldCorners(corners);
    p = Vec2((corners[0] + corners[2]) * 0.5f);
    return true;
  }
  KSceneManager* manager = nullptr;
};

TEST_F(MainSceneTest, StartsAtTheEntranceWithTheGradePanelHidden) {
  ASSERT_NE(MbRoot::Instance(), nullptr);
  EXPECT_EQ(MbRoot::Instance()->GameSetting.StartScene, "MbScene_Enterance");
  EXPECT_EQ(manager->Scenes().size(), 3u);
  KScene* current = KScene::Current();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Name(), "MbScene_Enterance");
  EXPECT_TRUE(Find("MbScene_Enterance")->ActiveSelf());
  EXPECT_FALSE(Find("MbScene_Lobby")->ActiveSelf());
  EXPECT_FALSE(Find("MbScene_Quiz")->ActiveSelf());
  EXPECT_FALSE(Find("MbScene_Enterance/Canvas_Enterance/SelectClass")->ActiveSelf());
  // The login panel covers the entrance until a login succeeds; the popup waits hidden.
  EXPECT_TRUE(Find("MbScene_Enterance/LogInPanel")->ActiveInHierarchy());
  EXPECT_FALSE(Find("PopupManager/PopupBox")->ActiveSelf());
  EXPECT_FALSE(MbHouse::Current()->Owner()->ActiveSelf());
  EXPECT_TRUE(GridTile::CheckGridConversion());
  EXPECT_EQ(log->Count(Engine::LogLevel::Error), 0);
}

TEST_F(MainSceneTest, StartThenAGradeLeadsToTheLobby) {
  // No school server here: the panel goes the way a successful login takes it.
  Find("MbScene_Enterance/LogInPanel")->SetActive(false);
  TapObject("MbScene_Enterance/Canvas_Enterance/Btn_GameStart");
  EXPECT_TRUE(Find("MbScene_Enterance/Canvas_Enterance/SelectClass")->ActiveSelf());
  TapObject("MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4");
  Settle();
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 4);
  EXPECT_EQ(KScene::Current()->Name(), "MbScene_Lobby");
  EXPECT_FALSE(Find("MbScene_Enterance")->ActiveSelf());
  EXPECT_TRUE(MbHouse::Current()->Owner()->ActiveSelf());
  auto* lobby = dynamic_cast<MbScene_Lobby*>(KScene::Current());
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(lobby->_Image_Selects.size(), 4u);
  for (auto& mark : lobby->_Image_Selects) EXPECT_FALSE(mark->ActiveSelf());
  std::vector<std::string> names;
  for (int i = 0; i < lobby->_baseUIRoot->ChildCount(); ++i) names.push_back(lobby->_baseUIRoot->Child(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Btn_FurnitureMakingSelection", "Btn_FurnitureArrangement",
                                             "Btn_PictureGallery", "Btn_Ranking", "Btn_Quiz", "Btn_Exit"}));
  // Each base button opens its sub-window and lights its mark; the window's close button shuts it.
  const char* buttons[] = {"Btn_FurnitureMakingSelection", "Btn_FurnitureArrangement", "Btn_PictureGallery",
                           "Btn_Ranking"};
  const char* windows[] = {"Window_FurnitureMakingSelection", "Window_FurnitureArrangement", "Window_PictureGallery",
                           "Window_Ranking"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(buttons[i]);
    TapObject(std::string("MbScene_Lobby/Canvas_Lobby/BaseUI/") + buttons[i]);
    EXPECT_TRUE(Find(std::string("MbScene_Lobby/Canvas_Lobby/") + windows[i])->ActiveSelf());
    EXPECT_TRUE(lobby->_Image_Selects[i]->ActiveSelf());
    TapObject(std::string("MbScene_Lobby/Canvas_Lobby/") + windows[i] + "/Btn_Close");
    EXPECT_FALSE(Find(std::string("MbScene_Lobby/Canvas_Lobby/") + windows[i])->ActiveSelf());
    EXPECT_EQ(lobby->CurrentState, eLobbySceneState::None);
  }
  // A tap on the floor walks the character to that cell.
  Engine::Camera* cam = manager->Cam();
  ASSERT_NE(cam, nullptr);
  Click(Vec2(cam->WorldToScreenPoint(Vec3(7, 0, 3))));
  Character* character = lobby->_character.Get();
  // The walking character animates the Pomu model it carries.
  ASSERT_NE(character->animator.Get(), nullptr);
  EXPECT_EQ(character->animator->Owner()->Name(), "Pomu");
  for (int i = 0; i < 900 && character->IsWalking(); ++i) Frames();
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(7, 0, 3));
}

TEST_F(MainSceneTest, StartLogsInOnlyUntilALoginHasSucceeded) {
  int logins = 0;
  NetworkManager::SetPostObserver([&](const std::string& url, const Engine::WebForm&) {
    logins += url.find("game/userInfo") != std::string::npos;
  });
  Find("MbScene_Enterance/LogInPanel")->SetActive(false);
  Engine::SceneObject* panel = Find("MbScene_Enterance/Canvas_Enterance/SelectClass");
  // After a successful login, start only shows the grades again, however often it is pressed.
  NetworkManager::isLogin = true;
  for (int i = 0; i < 2; ++i) {
    panel->SetActive(false);  // it covers the start button
    TapObject("MbScene_Enterance/Canvas_Enterance/Btn_GameStart");
    EXPECT_TRUE(panel->ActiveSelf());
  }
  EXPECT_EQ(logins, 0);
  // Before one, it starts the login.
  NetworkManager::isLogin = false;
  panel->SetActive(false);  // it covers the start button
  TapObject("MbScene_Enterance/Canvas_Enterance/Btn_GameStart");
  EXPECT_GE(logins, 1);
  EXPECT_TRUE(panel->ActiveSelf());
}

// Start-up in one smooth fade: the splash picture stays until the main scene has loaded beneath
// it with the entrance already shown, then fades out over it; no flat screen and no white flash
// of the scene change's fade come between.
TEST_F(ShellTest, TheSplashFadesStraightIntoTheEntrance) {
  Engine::SceneFiles::Install();  // the splash loads the main scene by name
  ASSERT_TRUE(Engine::SceneFiles::LoadScene("Splash"));
  Engine::SceneObject* splash = Engine::World::Find("SplashCanvas");
  ASSERT_NE(splash, nullptr);
  Engine::Ref<Engine::CanvasGroup> group(splash->GetComponent<Engine::CanvasGroup>());
  bool sawEntrance = false;
  float lastAlpha = 2;
  int frames = 0;
  for (; frames < 600 && group; ++frames) {
    Frames();
    Engine::SceneObject* entrance = Engine::World::Find("MbScene_Enterance");
    const bool entranceShown = entrance && entrance->ActiveInHierarchy();
    if (!group) break;
    const float alpha = group->Alpha();
    if (entranceShown) {
      sawEntrance = true;
      // Fading out over the entrance, never up again.
      EXPECT_LE(alpha, lastAlpha + 1e-4f) << "frame " << frames;
      lastAlpha = alpha;
    } else if (sawEntrance) {
      ADD_FAILURE() << "the entrance went away at frame " << frames;
    }
    if (KWindowManager* wm = KWindowManager::Instance()) {
      EXPECT_FALSE(wm->FadeImageCanvas && wm->FadeImageCanvas->Enabled()) << "a scene fade at frame " << frames;
    }
    // Before the main scene is there, the splash covers the screen once it has faded in.
    if (!entranceShown && alpha < 1 && frames > 90) ADD_FAILURE() << "an uncovered screen at frame " << frames;
  }
  EXPECT_TRUE(sawEntrance);
  EXPECT_FALSE(group);  // the splash is gone once it has faded out
  EXPECT_LT(frames, 600);
  EXPECT_EQ(KScene::Current()->Name(), "MbScene_Enterance");
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
