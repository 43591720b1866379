#pragma once
// The furniture-making windows as the lobby shows them: the shipped templates of the selection
// window and the making board on a canvas scaled from 1920 x 1080, the real recipe table, and a
// stand-in for the lobby that opens the window each "SetLobbyState" asks for. Pointer helpers
// press, drag and release the injected mouse (or a finger) one step per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_framework_state.h"
#include "game/data/data_info_manager.h"
#include "game/furniture_making/drag_block.h"
#include "game/furniture_making/mb_list_item_furniture.h"
#include "game/furniture_making/mb_window_furniture_making.h"
#include "game/furniture_making/mb_window_furniture_making_selection.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/lobby_state.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Kavo::Mossbrick::Testing {

class FurnitureTest : public Engine::Testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Kavo::ResetFrameworkState();
    MbNetDataCenter::Reset();
    log = std::make_unique<Engine::LogCapture>();
    ASSERT_NE(DataInfoManager::Initialize(), nullptr);
  }
  void TearDown() override {
    log.reset();
    Engine::SceneFiles::ClearTemplateCache();
    UiTest::TearDown();
  }

  // Both windows on a canvas of the current screen size; nothing is open yet.
  void MakeWindows() {
    canvas = MakeCanvas("Canvas_Lobby");
    auto* c = canvas->GetComponent<Engine::Canvas>();
    c->uiScaleMode = Engine::ScaleMode::ScaleWithScreenSize;
    c->referenceResolution = Engine::Vec2(1920, 1080);
    c->matchWidthOrHeight = 0.5f;
    selection = Place<MbWindow_FurnitureMakingSelection>("04. Prefab/Shell/Window_FurnitureMakingSelection");
    board = Place<MbWindow_FurnitureMaking>("04. Prefab/Shell/Window_FurnitureMaking");
    ASSERT_TRUE(selection && board);
    selection->Init();
    board->Init();
    KEventHandler::RegisterEvent(kSetLobbyStateEvent, [this](eLobbySceneState s) { SetState(s); });
  }
  template <class W>
  W* Place(const std::string& path) {
    auto t = Engine::SceneFiles::LoadTemplate(path);
    if (!t || !t->root) return nullptr;
    Engine::SceneObject* o = Engine::Instantiate(*t, canvas);
    return o ? o->GetComponent<W>() : nullptr;
  }
  // What the lobby does with "SetLobbyState": one window open at a time.
  void SetState(eLobbySceneState s) {
    states.push_back(s);
    selection->Owner()->SetActive(false);
    board->Owner()->SetActive(false);
    if (s == eLobbySceneState::FurnitureMakingSelection) selection->Owner()->SetActive(true);
    if (s == eLobbySceneState::FurnitureMaking) board->Owner()->SetActive(true);
  }
  // Selection opened, the recipe's row clicked and the make button pressed.
  void OpenBoard(const std::string& recipe) {
    SetState(eLobbySceneState::FurnitureMakingSelection);
    Frames();
    Tap("Furniture_" + recipe);
    Tap(selection->Owner(), "Btn_Make");
    ASSERT_TRUE(board->Owner()->ActiveInHierarchy()) << "the board did not open for " << recipe;
    Frames();
  }

  // The active object with this name (the windows' own names are unique while open).
  static Engine::SceneObject* Named(const std::string& name) {
    Engine::SceneObject* found = nullptr;
    Engine::World::ForEachObject([&](Engine::SceneObject& o) {
      if (o.Name() == name && o.ActiveInHierarchy() && !o.IsDestroyPending()) found = &o;
      return !found;
    }, true);
    return found;
  }
  static int CountNamed(const std::string& name) {
    int n = 0;
    Engine::World::ForEachObject([&](Engine::SceneObject& o) {
      if (o.Name() == name && !o.IsDestroyPending()) ++n;
      return true;
    }, true);
    return n;
  }
  static Engine::Vec2 Centre(Engine::SceneObject* o) {
    Engine::LayoutRebuilder::RebuildAll();
    const Engine::Vec4 r = dynamic_cast<Engine::RectTransform*>(o->GetTransform())->ScreenRect();
    return {r.x + r.z * 0.5f, r.y + r.w * 0.5f};
  }
  static void Tap(const std::string& name) {
    Engine::SceneObject* o = Named(name);
    ASSERT_NE(o, nullptr) << name;
    Click(Centre(o));
  }
  static void Tap(Engine::SceneObject* root, const std::string& path) {
    Engine::SceneObject* o = root->FindChild(path);
    ASSERT_NE(o, nullptr) << path;
    Click(Centre(o));
  }
  // Press on `from`, move to `to` in a few steps, release there.
  static void Drag(Engine::Vec2 from, Engine::Vec2 to, int steps = 6) {
    MoveTo(from);
    Press(from);
    for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * (static_cast<float>(i) / steps));
    Release(to);
  }
  static void Drag(const std::string& block, const std::string& target) {
    Engine::SceneObject* from = Named(block);
    Engine::SceneObject* to = Named(target);
    ASSERT_TRUE(from && to) << block << " -> " << target;
    Drag(Centre(from), Centre(to));
  }
  // The same drag with a finger.
  static void FingerDrag(Engine::Vec2 from, Engine::Vec2 to, int steps = 6) {
    Engine::Input::InjectTouch(1, Engine::TouchPhase::Began, from);
    Frames();
    for (int i = 1; i <= steps; ++i) {
      Engine::Input::InjectTouch(1, Engine::TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / steps));
      Frames();
    }
    Engine::Input::InjectTouch(1, Engine::TouchPhase::Ended, to);
    Frames();
  }
  static std::string Label(const std::string& name) {
    Engine::SceneObject* o = Named(name);
    if (!o) return "<no " + name + ">";
    Engine::Text* t = o->GetComponent<Engine::Text>();
    if (!t) t = o->GetComponentInChildren<Engine::Text>(true);
    return t ? t->GetText() : "<no label>";
  }
  static MbBlockCounts& Owned() { return MbNetDataCenter::User->BlockCounts; }

  std::unique_ptr<Engine::LogCapture> log;
  Engine::SceneObject* canvas = nullptr;
  MbWindow_FurnitureMakingSelection* selection = nullptr;
  MbWindow_FurnitureMaking* board = nullptr;
  std::vector<eLobbySceneState> states;
};

}  // namespace Kavo::Mossbrick::Testing
