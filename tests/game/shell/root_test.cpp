// The game root on its own: what it sets up when created, the quiz tables loaded once per
// process, and the switch of camera controllers.
#include <string>
#include <vector>

#include "framework/ui/k_window_base.h"
#include "game/shell/mb_root.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

std::vector<std::string> g_events;

// A controller that records its activation and every reset it is given.
class RecordingController : public MbCameraController {
 public:
  void ResetCamera(float distance) override {
    g_events.push_back(Owner()->Name() + " reset " + std::to_string(static_cast<int>(distance)));
  }

 protected:
  void OnEnable() override { g_events.push_back(Owner()->Name() + " on"); }
  void OnDisable() override {
    g_events.push_back(Owner()->Name() + " off");
    MbCameraController::OnDisable();
  }
};

class RootTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_events.clear();
    for (const char* name : {"NormalCamera", "HouseCamera"}) {
      auto* o = Engine::World::CreateObject(name);
      controllers.push_back(o->AddComponent<RecordingController>());
    }
    // As in the game's scene, only the normal controller starts switched on.
    controllers[1]->Owner()->SetActive(false);
    g_events.clear();
  }
  MbRoot* MakeRoot() {
    auto* o = Engine::World::CreateObject("Root");
    o->SetActive(false);
    auto* root = o->AddComponent<MbRoot>();
    for (auto* c : controllers) root->Manager.CameraControllers.emplace_back(c);
    o->SetActive(true);
    return root;
  }
  std::vector<RecordingController*> controllers;
};

TEST_F(RootTest, WhenCreatedItSetsTheWindowFolderAndLoadsTheQuizTablesOncePerProcess) {
  KWindow_base::SetGuiPath("");
  EXPECT_FALSE(MbRoot::IsLoad());
  MbRoot* first = MakeRoot();
  EXPECT_EQ(MbRoot::Instance(), first);
  EXPECT_EQ(KWindow_base::GuiPath(), "Assets/Data/07. Mossbrick/02. Gui/Prefabs/");
  EXPECT_TRUE(MbRoot::IsLoad());
  EXPECT_FALSE(first->QuizDic().empty());
  // The first controller is taken but neither switched on again nor reset.
  EXPECT_EQ(first->ActiveCameraController(), controllers[0]);
  EXPECT_TRUE(g_events.empty());

  MbRoot* second = MakeRoot();
  EXPECT_EQ(MbRoot::Instance(), second);
  EXPECT_TRUE(second->QuizDic().empty()) << "the tables were loaded a second time";
}

TEST_F(RootTest, ChangingTheCameraControllerSwitchesAndResetsIt) {
  MbRoot* root = MakeRoot();
  root->ChangeCameraController(eCameraControllerType::House);
  EXPECT_EQ(g_events, (std::vector<std::string>{"NormalCamera off", "HouseCamera on", "HouseCamera reset -1"}));
  EXPECT_EQ(root->ActiveCameraController(), controllers[1]);

  // Normal again, and then once more while it is the active one: switched off, on and reset each time.
  g_events.clear();
  root->ChangeCameraController(eCameraControllerType::Normal);
  root->ChangeCameraController(eCameraControllerType::Normal);
  EXPECT_EQ(g_events, (std::vector<std::string>{"HouseCamera off", "NormalCamera on", "NormalCamera reset -1",
                                                "NormalCamera off", "NormalCamera on", "NormalCamera reset -1"}));
  EXPECT_EQ(root->ActiveCameraController(), controllers[0]);
  EXPECT_TRUE(controllers[0]->Owner()->ActiveSelf());
  EXPECT_FALSE(controllers[1]->Owner()->ActiveSelf());
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
