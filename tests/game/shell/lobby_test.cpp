/*
 * Drives a lobby built in code through taps, button presses, events and direct calls, then checks
 * which window, mark, scene and character position result. The fixture builds its objects
 * inactive, fills in their references and only then switches them on, and it reaches the lobby
 * through the scene manager rather than by activating it directly. Input goes from a screen point
 * through the simulated frames to the lobby, which either changes its state or sends the character
 * to a cell. A scene change and a walk both take several frames, so tests must wait for them
 * before checking the end result.
 */
#include <map>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/anim/particle_effect.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "framework/core/k_event_handler.h"
#include "game/arrangement/mb_house.h"
#include "game/shell/character.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/mb_camera_controller.h"
#include "game/shell/mb_root.h"
#include "game/shell/mb_scene_lobby.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec2;
using Engine::Vec3;
using S = eLobbySceneState;

// Counts the calls the lobby makes. Opening and closing still forward to SubWindow, so the
// window's active flag keeps its normal meaning for Open() in the fixture; Init only counts.
class CountingWindow : public SubWindow {
 public:
  int inits = 0, opens = 0, closes = 0;
  void Init() override { ++inits; }
  void OpenSubWindow() override {
    ++opens;
    SubWindow::OpenSubWindow();
  }
  void CloseSubWindow() override {
    ++closes;
    SubWindow::CloseSubWindow();
  }
};

// Walk and Idle are the only ways between the two states, so the current state name tells which
// trigger the animator last acted on.
const char* kPomu = R"({"type": "AnimatorController", "defaultState": "Pomu_A_Idle",
  "states": [{"name": "Pomu_A_Idle"}, {"name": "Pomu_A_Walk"}],
  "transitions": [{"from": "Pomu_A_Idle", "to": "Pomu_A_Walk", "trigger": "Walk"},
                  {"from": "Pomu_A_Walk", "to": "Pomu_A_Idle", "trigger": "Idle"}]})";

// The lobby as the main scene builds it, made in code: house floor and grid, a quarter-view
// camera, the root and the scene manager, the lobby with five sub-windows, four marks, the base
// button row, the character and the click marker.
class LobbyTest : public ShellTest {
 protected:
  // Order matters here: the root, the manager and the lobby stay inactive until the references
  // they use on waking are set.
  void SetUp() override {
    ShellTest::SetUp();
    auto* house = Engine::World::CreateObject("House");
    house->AddComponent<MbHouse>();
    MakeFloor()->GetTransform()->SetParent(house->GetTransform());
    MakeGrid();

    auto* camObject = Engine::World::CreateObject("Camera_Normal");
    // Twelve units up and looking down at 45 degrees, the view centre meets the floor 12 units
    // away horizontally, about 8.5 on each axis because of the 45 degree turn. That is near (4.5,
    // 0, 4.5), so the cells tapped below are in view.
    camObject->GetTransform()->SetPosition(Vec3(-4, 12, -4));
    camObject->GetTransform()->SetEulerAngles(Vec3(45, 45, 0));
    cam = camObject->AddComponent<Engine::Camera>();
    cam->isMain = true;
    auto* normal = camObject->AddComponent<MbCameraController_QuarterView>();

    auto* rootObject = Engine::World::CreateObject("MbRoot");
    rootObject->SetActive(false);
    auto* root = rootObject->AddComponent<MbRoot>();
    root->Manager.House = house->GetComponent<MbHouse>();
    root->Manager.CameraControllers = {normal};

    auto* managerObject = Engine::World::CreateObject("SceneManager");
    managerObject->SetActive(false);
    manager = managerObject->AddComponent<KSceneManager>();
    manager->SetCam(cam);
    root->Manager.SceneManager = manager;

    auto* lobbyObject = Engine::World::CreateObject("MbScene_Lobby");
    lobbyObject->SetActive(false);
    lobby = lobbyObject->AddComponent<MbScene_Lobby>();
    for (int i = 0; i < 5; ++i) {
      auto* w = Engine::World::CreateObject("Window" + std::to_string(i), lobbyObject);
      w->SetActive(false);
      windows.push_back(w->AddComponent<CountingWindow>());
    }
    // The indices used by Open() come from this order: 0 making selection, 1 making, 2
    // arrangement, 3 gallery, 4 the window that the Ranking state opens.
    lobby->_window_MakingSelection = windows[0];
    lobby->_window_Making = windows[1];
    lobby->_window_Arrangement = windows[2];
    lobby->_window_PictureGallery = windows[3];
    lobby->_window_Temp = windows[4];
    for (int i = 0; i < 4; ++i) {
      auto* mark = Engine::World::CreateObject("Select" + std::to_string(i), lobbyObject);
      mark->SetActive(false);
      lobby->_Image_Selects.emplace_back(mark);
    }
    auto* canvas = MakeCanvas("BaseCanvas");
    canvas->GetTransform()->SetParent(lobbyObject->GetTransform());
    auto* row = MakeBox(canvas, "BaseUI", Vec2(0, 0), Vec2(1920, 140), Engine::Vec4(1), false);
    // Buttons are 200 wide at a pitch of 220, so they never overlap: the first starts at x = 10
    // and the seventh at 1330, ending at 1530 inside the 1920 wide row.
    float x = 10;
    for (const char* name : {"Btn_FurnitureMakingSelection", "Btn_FurnitureArrangement", "Btn_PictureGallery",
                             "Btn_Ranking", "Btn_Quiz", "Btn_Exit", "Btn_Other"}) {
      auto* b = MakeBox(row, name, Vec2(x, 10), Vec2(200, 120));
      auto* button = b->AddComponent<Engine::Button>();
      // Capturing the name pointer by value is fine after the loop, since it points at a string
      // literal.
      button->onClick.AddListener([this, name] { ++stalePresses[name]; });  // dropped by the lobby
      buttons[name] = button;
      x += 220;
    }
    lobby->_baseUIRoot = row;

    auto* characterObject = Engine::World::CreateObject("Character", lobbyObject);
    characterObject->GetTransform()->SetPosition(Vec3(0, 0, 0));
    animator = characterObject->AddComponent<Engine::Animator>();
    animator->runtimeAnimatorController = Engine::AnimatorController::FromJson(kPomu);
    character = characterObject->AddComponent<Character>();
    character->animator = animator;
    lobby->_character = character;
    auto* marker = Engine::World::CreateObject("ClickMarker", lobbyObject);
    // Not playing on its own, the marker can only be found playing because a tap started it.
    marker->AddComponent<Engine::ParticleEffect>()->playOnAwake = false;
    lobby->_click_way_particle = marker->GetComponent<Engine::ParticleEffect>();
    manager->Scene_Lobby = lobby;

    // The root wakes before the manager, with the lobby already registered as Scene_Lobby. The
    // lobby object itself is left inactive for the scene change to switch on.
    rootObject->SetActive(true);
    managerObject->SetActive(true);
    Frames();
    // Into the lobby, as a grade button does, and wait for the change to finish.
    manager->ChangeScene("MbScene_Lobby");
    Settle();
  }
  // The first Frames call runs before the manager is asked whether it is changing. The limit of
  // 600 further calls lets a change that never ends reach the test's own checks instead of
  // hanging.
  void Settle() {
    Frames();
    for (int i = 0; i < 600 && manager->IsChanging(); ++i) Frames();
  }
  // Drops the depth that the projection returns as its third component.
  Vec2 ScreenOf(Vec3 world) const { return Vec2(cam->WorldToScreenPoint(world)); }
  void Tap(Vec2 p) {
    MoveTo(p);
    Press(p);
    Release(p);
  }
  // Bounded like Settle: a character that never arrives fails the position check that follows
  // instead of looping forever.
  void WalkOut() {
    for (int i = 0; i < 1200 && character->IsWalking(); ++i) Frames();
  }
  // Reads the window's own flag, not the one inherited from its parents, so the answer does not
  // depend on whether the lobby is active.
  bool Open(int i) const { return windows[i]->Owner()->ActiveSelf(); }
  std::vector<bool> Marks() const {
    std::vector<bool> m;
    for (auto& s : lobby->_Image_Selects) m.push_back(s->ActiveSelf());
    return m;
  }

  Engine::Camera* cam = nullptr;
  KSceneManager* manager = nullptr;
  MbScene_Lobby* lobby = nullptr;
  std::vector<CountingWindow*> windows;
  std::map<std::string, Engine::Button*> buttons;
  // An entry appears only when an old listener runs, so an empty map means none of them did.
  std::map<std::string, int> stalePresses;
  Engine::Animator* animator = nullptr;
  Character* character = nullptr;
};

// The windows were added to inactive objects, yet each must have had Init exactly once by the time
// the lobby is shown.
TEST_F(LobbyTest, ActivationShowsTheHouseWithNoSubWindowAndTheNormalCamera) {
  EXPECT_EQ(KScene::Current(), lobby);
  EXPECT_TRUE(MbHouse::Current()->Owner()->ActiveSelf());
  EXPECT_EQ(MbRoot::Instance()->ActiveCameraController(), cam->Owner()->GetComponent<MbCameraController>());
  EXPECT_EQ(lobby->CurrentState, S::None);
  for (auto* w : windows) EXPECT_EQ(w->inits, 1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Open(i));
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false, false}));
}

// The cases share one lobby and run in sequence, so setting the from state starts from wherever
// the previous case ended. Selection and making share mark 0, which is why five windows need only
// four marks. Max opens nothing but is still kept as the current state.
TEST_F(LobbyTest, StateTransitionsOpenOneWindowAndLightItsMark) {
  struct Case {
    S from, to;
    int window;  // -1: none open
    int mark;    // -1: none lit
  } cases[] = {
      {S::None, S::FurnitureMakingSelection, 0, 0},
      {S::FurnitureMakingSelection, S::FurnitureMaking, 1, 0},
      {S::FurnitureMaking, S::FurnitureMakingSelection, 0, 0},
      {S::None, S::FurnitureArrangement, 2, 1},
      {S::Ranking, S::PictureGallery, 3, 2},
      {S::PictureGallery, S::Ranking, 4, 3},
      {S::Ranking, S::None, -1, -1},
      {S::FurnitureMaking, S::Max, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
    lobby->SetLobbyState(c.from);
    lobby->SetLobbyState(c.to);
    EXPECT_EQ(lobby->CurrentState, c.to);
    // With -1 in the table no index matches, so all windows, and likewise all marks below, must be
    // off.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Open(i), i == c.window) << "window " << i;
    const auto marks = Marks();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(marks[i], i == c.mark) << "mark " << i;
  }
}

TEST_F(LobbyTest, RequestingTheOpenStateChangesNothing) {
  lobby->SetLobbyState(S::PictureGallery);
  // The counts are taken after the first request, so a difference can only come from the repeated
  // one. Checking the counts catches a close followed by a reopen, which the open flag alone would
  // miss.
  const int closes = windows[3]->closes, opens = windows[3]->opens;
  lobby->SetLobbyState(S::PictureGallery);
  EXPECT_EQ(windows[3]->closes, closes);
  EXPECT_EQ(windows[3]->opens, opens);
  EXPECT_TRUE(Open(3));
}

TEST_F(LobbyTest, TheEventReachesTheLobbyOnlyWhileItIsActive) {
  KEventHandler::ExecuteEvent(kSetLobbyStateEvent, S::FurnitureArrangement);
  EXPECT_EQ(lobby->CurrentState, S::FurnitureArrangement);
  KEventHandler::ExecuteEvent(kSetLobbyStateEvent, S::None);
  EXPECT_EQ(lobby->CurrentState, S::None);
  // The state is None before the lobby goes inactive, so None after the Ranking event shows that
  // the event did not arrive. Reactivation must make the same event work again.
  lobby->Owner()->SetActive(false);
  EXPECT_FALSE(MbHouse::Current()->Owner()->ActiveSelf());
  KEventHandler::ExecuteEvent(kSetLobbyStateEvent, S::Ranking);
  EXPECT_EQ(lobby->CurrentState, S::None);
  lobby->Owner()->SetActive(true);
  KEventHandler::ExecuteEvent(kSetLobbyStateEvent, S::Ranking);
  EXPECT_EQ(lobby->CurrentState, S::Ranking);
  EXPECT_TRUE(Open(4));
}

TEST_F(LobbyTest, BaseButtonsAreWiredByName) {
  struct Case {
    const char* button;
    S state;
  } cases[] = {{"Btn_FurnitureMakingSelection", S::FurnitureMakingSelection},
               {"Btn_FurnitureArrangement", S::FurnitureArrangement},
               {"Btn_PictureGallery", S::PictureGallery},
               {"Btn_Ranking", S::Ranking}};
  for (const auto& c : cases) {
    // Going back to None first means the expected state can only come from this tap.
    lobby->SetLobbyState(S::None);
    // The offset is half of the 200 by 120 box, which puts the tap well inside the button.
    Tap(Vec2(buttons[c.button]->GetTransform()->Position()) + Vec2(100, 60));
    EXPECT_EQ(lobby->CurrentState, c.state) << c.button;
  }
  // The listeners added before the lobby woke are gone, and a button of another name does nothing.
  EXPECT_TRUE(stalePresses.empty());
  // Starting from an open window lets the test notice an unwanted close as well as an unwanted
  // opening.
  lobby->SetLobbyState(S::Ranking);
  buttons["Btn_Other"]->Press();
  EXPECT_EQ(lobby->CurrentState, S::Ranking);
}

TEST_F(LobbyTest, QuizButtonClosesTheWindowsAndLeavesForTheQuiz) {
  auto* quiz = Engine::World::CreateObject("MbScene_Quiz");
  quiz->SetActive(false);
  // The manager finds scenes by name among those registered, so the quiz has to be added before
  // the button asks for it.
  manager->AddScene(quiz->AddComponent<KScene>());
  lobby->SetLobbyState(S::FurnitureArrangement);
  buttons["Btn_Quiz"]->Press();
  // The windows close at the press itself; the scene switch is complete only after Settle.
  EXPECT_EQ(lobby->CurrentState, S::None);
  Settle();
  EXPECT_TRUE(quiz->ActiveSelf());
  EXPECT_FALSE(lobby->Owner()->ActiveSelf());
  EXPECT_FALSE(MbHouse::Current()->Owner()->ActiveSelf());
  // Coming back shows the lobby with no sub-window.
  manager->ChangeScene("MbScene_Lobby");
  Settle();
  EXPECT_EQ(lobby->CurrentState, S::None);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Open(i));
}

TEST_F(LobbyTest, ATapOnTheFloorWalksTheCharacterToThatCell) {
  // The tapped point (6.3, 0, 4.2) belongs to cell (6, 4), so both the marker and the character
  // must end at exactly (6, 0, 4), not at the touched point.
  Tap(ScreenOf(Vec3(6.3f, 0, 4.2f)));
  EXPECT_TRUE(character->IsWalking());
  EXPECT_EQ(animator->GetCurrentStateName(0), "Pomu_A_Walk");
  auto* marker = lobby->_click_way_particle.Get();
  EXPECT_TRUE(marker->IsPlaying());
  EXPECT_EQ(marker->GetTransform()->Position(), Vec3(6, 0, 4));
  WalkOut();
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(6, 0, 4));
  // Arrival only sets the Idle trigger; the animator needs a further update to change state.
  Frames();
  EXPECT_EQ(animator->GetCurrentStateName(0), "Pomu_A_Idle");
}

TEST_F(LobbyTest, AnOccupiedCellSendsTheCharacterToTheNearerFreeSide) {
  character->GetTransform()->SetPosition(Vec3(9, 0, 4));
  // Grid indices hold world x and then world z, so world (5, 0, 4) is index (5, 4, 0).
  GridTile::GetGridInfo(glm::ivec3(5, 4, 0))->IsEmpty = false;
  Tap(ScreenOf(Vec3(5, 0, 4)));
  WalkOut();
  // The free sides are x = 4 and x = 6. From x = 9 they are 5 and 3 away, so 6 wins.
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(6, 0, 4));
  // With both sides taken too, the tap does nothing.
  GridTile::GetGridInfo(glm::ivec3(4, 4, 0))->IsEmpty = false;
  GridTile::GetGridInfo(glm::ivec3(6, 4, 0))->IsEmpty = false;
  // Calls TapFloor directly to see its result. The neighbours along z, (5, 3) and (5, 5), were not
  // marked as taken, so a refusal shows that only the two sides along x are tried.
  EXPECT_FALSE(lobby->TapFloor(ScreenOf(Vec3(5, 0, 4))));
}

TEST_F(LobbyTest, TapsThatMustNotWalk) {
  // Off the floor, through a button, with a sub-window open, during a scene change.
  Tap(ScreenOf(Vec3(20, 0, 20)));
  EXPECT_FALSE(character->IsWalking());
  // This button changes no state, so it shows that being over a button is enough to keep the tap
  // from the floor.
  Tap(Vec2(buttons["Btn_Other"]->GetTransform()->Position()) + Vec2(100, 60));
  EXPECT_FALSE(character->IsWalking());
  for (S open : {S::FurnitureMakingSelection, S::FurnitureMaking, S::FurnitureArrangement, S::PictureGallery,
                 S::Ranking}) {
    lobby->SetLobbyState(open);
    Tap(ScreenOf(Vec3(3, 0, 3)));
    EXPECT_FALSE(character->IsWalking()) << static_cast<int>(open);
  }
  lobby->SetLobbyState(S::None);
  manager->ChangeScene("MbScene_Enterance");  // not registered here: nothing starts
  auto* other = Engine::World::CreateObject("MbScene_Quiz");
  other->SetActive(false);
  manager->AddScene(other->AddComponent<KScene>());
  manager->ChangeScene("MbScene_Quiz");
  // No Settle before this tap: the change to the quiz must still be running.
  Tap(ScreenOf(Vec3(3, 0, 3)));
  EXPECT_FALSE(character->IsWalking());
  // The position still being the starting one covers all the taps above, including any short walk
  // that had already ended.
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(0, 0, 0));
}

TEST_F(LobbyTest, CharacterWalkRules) {
  // The same target while walking restarts the walk without a second Walk trigger.
  character->SetTargetPos(Vec3(5, 0, 0));
  Frames();
  EXPECT_EQ(animator->GetCurrentStateName(0), "Pomu_A_Walk");
  character->SetTargetPos(Vec3(5, 0, 0));
  // The frames above let the animator use up the first Walk trigger, so one found set here could
  // only come from the second call.
  EXPECT_FALSE(animator->IsTriggerSet(Character::kWalkTrigger));
  WalkOut();
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(5, 0, 0));
  EXPECT_NEAR(character->GetTransform()->Forward().x, 1.0f, 1e-3f);  // it faces where it went
  // Lets the animator use up the Idle trigger from this arrival; otherwise the Idle check further
  // down could pass on the leftover.
  Frames();
  // A target equal to the position does nothing.
  character->SetTargetPos(Vec3(5, 0, 0));
  EXPECT_FALSE(character->IsWalking());
  EXPECT_FALSE(animator->IsTriggerSet(Character::kWalkTrigger));
  // A target closer than one step is reached in that frame, with Idle.
  character->SetTargetPos(Vec3(5.01f, 0, 0));
  // No frame runs between the call and this check, so SetTargetPos itself takes the first step,
  // and the 0.01 left to go fits within it.
  EXPECT_FALSE(character->IsWalking());
  EXPECT_EQ(character->GetTransform()->Position(), Vec3(5.01f, 0, 0));
  EXPECT_TRUE(animator->IsTriggerSet(Character::kIdleTrigger));
  // Deactivated mid-walk it stays where it stood.
  character->SetTargetPos(Vec3(0, 0, 0));
  Frames(10);
  character->Owner()->SetActive(false);
  const Vec3 stood = character->GetTransform()->Position();
  // Being switched on again must not resume the walk, hence the frames before comparing positions.
  character->Owner()->SetActive(true);
  Frames(10);
  EXPECT_EQ(character->GetTransform()->Position(), stood);
  EXPECT_FALSE(character->IsWalking());
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
