/*
 * Drives a KSceneManager frame by frame and checks the order in which scenes go off and on, how
 * long the cover stays up, and what happens to requests that repeat, overlap or name nothing. The
 * fixture wires three recording scenes into one manager; their enable and disable callbacks append
 * to a shared list, which a test empties after settling so that it sees only the events of its own
 * change. A change to another scene needs further frames, so tests call Settle before they compare
 * the outcome.
 */
#include <string>
#include <vector>

#include "game/shell/k_scene.h"
#include "framework/ui/k_window_manager.h"
#include "game/shell/k_scene_manager.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

// Outlives every fixture, so SetUp empties it. One list for all scenes keeps the order between the
// events of different scenes.
std::vector<std::string> g_events;

// A scene that records when it becomes active and inactive.
class RecordingScene : public KScene {
 protected:
  void OnEnable() override {
    KScene::OnEnable();
    g_events.push_back(Name() + " on");
  }
  void OnDisable() override {
    g_events.push_back(Name() + " off");
    KScene::OnDisable();
  }
};

class SceneManagerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_events.clear();
    auto* root = Engine::World::CreateObject("Scenes");
    for (const char* name : {"MbScene_Enterance", "MbScene_Lobby", "MbScene_Quiz"}) {
      auto* o = Engine::World::CreateObject(name, root);
      // Switched off before the component is added, so that building the fixture records no "on"
      // event and the first one comes from the manager.
      o->SetActive(false);
      scenes.push_back(o->AddComponent<RecordingScene>());
    }
    auto* m = Engine::World::CreateObject("SceneManager");
    // Kept inactive while the scene fields are filled in, so that the manager finds all three set
    // when it is activated.
    m->SetActive(false);
    manager = m->AddComponent<KSceneManager>();
    manager->Scene_Enterance = scenes[0];
    manager->Scene_Lobby = scenes[1];
    manager->Scene_Quiz = scenes[2];
    m->SetActive(true);
  }
  // Steps until no change runs (bounded).
  void Settle() {
    // Gives Start or a fresh request one frame before IsChanging is asked. The loop then allows
    // 600 frames, ten seconds at 60 a second, so a change that never ends fails a test instead of
    // hanging it.
    Frames();
    for (int i = 0; i < 600 && manager->IsChanging(); ++i) Frames();
    Frames();
  }
  bool Active(int i) const { return scenes[i]->Owner()->ActiveSelf(); }

  std::vector<RecordingScene*> scenes;
  KSceneManager* manager = nullptr;
};

TEST_F(SceneManagerTest, RegistersTheThreeScenesAndStartsAtTheEntrance) {
  EXPECT_EQ(KSceneManager::Instance(), manager);
  EXPECT_EQ(manager->Scenes().size(), 3u);
  EXPECT_EQ(manager->FindScene("MbScene_Lobby"), scenes[1]);
  // Only the whole object name finds a scene, not the part after the prefix.
  EXPECT_EQ(manager->FindScene("Lobby"), nullptr);
  EXPECT_EQ(manager->StartScene(), scenes[0]);
  Settle();  // the first frame runs Start, which changes to the start scene
  EXPECT_EQ(g_events, (std::vector<std::string>{"MbScene_Enterance on"}));
  EXPECT_EQ(KScene::Current(), scenes[0]);
}

TEST_F(SceneManagerTest, AChangeDeactivatesTheOldSceneBeforeActivatingTheNew) {
  Settle();
  g_events.clear();
  manager->ChangeScene("MbScene_Lobby");
  EXPECT_TRUE(manager->IsChanging());
  Frames(30);  // half-way through the fade-in nothing has changed yet
  EXPECT_TRUE(Active(0));
  EXPECT_FALSE(Active(1));
  Settle();
  EXPECT_EQ(g_events, (std::vector<std::string>{"MbScene_Enterance off", "MbScene_Lobby on"}));
  EXPECT_FALSE(Active(0));
  EXPECT_TRUE(Active(1));
  EXPECT_EQ(manager->ActiveScene(), scenes[1]);
}

TEST_F(SceneManagerTest, TheNewSceneStaysCoveredForHalfASecondBeforeTheFadeOut) {
  Settle();
  manager->ChangeScene("MbScene_Lobby");
  Engine::Image* fade = KWindowManager::Instance()->FadeImageComponent();
  int frame = 0, activatedAt = -1, opaqueAfter = 0;
  for (; frame < 600 && manager->IsChanging(); ++frame) {
    Frames();
    // Keeps the first frame on which the new scene is active; -1 means not yet. From that frame
    // on, the next line counts the frames with the cover visible and fully opaque.
    if (activatedAt < 0 && Active(1)) activatedAt = frame;
    if (activatedAt >= 0 && fade->Owner()->ActiveInHierarchy() && fade->Alpha() >= 1.0f) ++opaqueAfter;
  }
  // At 60 frames a second: a fade-in of 1 s, the new scene held under the full cover for 0.5 s,
  // then a fade-out of 1 s.
  EXPECT_NEAR(activatedAt, 60, 3);
  EXPECT_NEAR(opaqueAfter, 30, 3);
  // 30 held frames and 60 of fade-out leave about 90 after the activation, so the whole change
  // takes about 150 of the 600 frames allowed.
  EXPECT_NEAR(frame - activatedAt, 90, 4);
}

TEST_F(SceneManagerTest, TheCurrentSceneComesBackAtOnceWithoutAFade) {
  Settle();
  g_events.clear();
  manager->ChangeScene("MbScene_Enterance");
  EXPECT_FALSE(manager->IsChanging());
  EXPECT_TRUE(g_events.empty());  // it was active: no second activation
  // Deactivated by hand, it is reactivated within the call.
  scenes[0]->Owner()->SetActive(false);
  // Switching the scene off by hand recorded an "off", which is dropped so that only the
  // reactivation is compared.
  g_events.clear();
  manager->ChangeScene("MbScene_Enterance");
  EXPECT_FALSE(manager->IsChanging());
  EXPECT_EQ(g_events, (std::vector<std::string>{"MbScene_Enterance on"}));
}

TEST_F(SceneManagerTest, TwoChangesInOneFrameLeaveTheLaterTargetActive) {
  Settle();
  g_events.clear();
  manager->ChangeScene("MbScene_Lobby");
  manager->ChangeScene("MbScene_Quiz");
  Settle();
  // The second request does not cancel the first: Lobby is activated and left again before Quiz
  // comes on.
  EXPECT_EQ(g_events, (std::vector<std::string>{"MbScene_Enterance off", "MbScene_Lobby on", "MbScene_Lobby off",
                                                "MbScene_Quiz on"}));
  EXPECT_FALSE(Active(0));
  EXPECT_FALSE(Active(1));
  EXPECT_TRUE(Active(2));
  EXPECT_EQ(KScene::Current(), scenes[2]);
}

TEST_F(SceneManagerTest, RepeatedRequestsForTheSameTargetMakeOneChange) {
  Settle();
  g_events.clear();
  // The repeats arrive one and two frames after the first request, early in its fade-in, and must
  // not queue a second change.
  for (int i = 0; i < 3; ++i) {
    manager->ChangeScene("MbScene_Lobby");
    Frames();
  }
  Settle();
  EXPECT_EQ(g_events, (std::vector<std::string>{"MbScene_Enterance off", "MbScene_Lobby on"}));
  // Once it is over, the same name is an ordinary request again.
  manager->ChangeScene("MbScene_Quiz");
  Settle();
  manager->ChangeScene("MbScene_Lobby");
  Settle();
  EXPECT_TRUE(Active(1));
}

TEST_F(SceneManagerTest, UnknownNamesAndRemovedScenesChangeNothing) {
  Settle();
  g_events.clear();
  manager->ChangeScene("MbScene_Nowhere");
  manager->ChangeScene("");
  EXPECT_FALSE(manager->IsChanging());
  manager->RemoveScene(scenes[2]);
  manager->RemoveScene(nullptr);
  Frames();
  EXPECT_EQ(manager->FindScene("MbScene_Quiz"), nullptr);
  manager->ChangeScene("MbScene_Quiz");
  EXPECT_FALSE(manager->IsChanging());
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(KScene::Current(), scenes[0]);
}

TEST_F(SceneManagerTest, AddSceneReplacesAnEntryOfTheSameName) {
  auto* other = Engine::World::CreateObject("MbScene_Lobby");
  auto* second = other->AddComponent<KScene>();
  // Scenes are looked up by object name, so this second MbScene_Lobby takes the name over.
  manager->AddScene(second);
  EXPECT_EQ(manager->FindScene("MbScene_Lobby"), second);
  EXPECT_TRUE(scenes[1]->Owner() != nullptr);  // the first one stays in the scene
}

TEST_F(SceneManagerTest, GroupObjectsLiveUnderTheScene) {
  KScene* scene = scenes[1];
  Engine::SceneObject* group = scene->AddGroupObject("Blocks");
  EXPECT_EQ(group->Parent(), scene->Owner());
  EXPECT_EQ(scene->GetGroupObject("Blocks"), group);
  auto* piece = Engine::World::CreateObject("Piece");
  EXPECT_TRUE(scene->AttachToGroup("Blocks", piece));
  EXPECT_EQ(piece->Parent(), group);
  EXPECT_FALSE(scene->AttachToGroup("Nothing", piece));
  scene->ClearGroups();
  EXPECT_EQ(scene->GetGroupObject("Blocks"), nullptr);
  // The lookup forgets the group at once; the child count is read a frame later, which leaves room
  // for a removal put off to the end of the frame.
  Frames();
  EXPECT_EQ(scene->Owner()->ChildCount(), 0);
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing

