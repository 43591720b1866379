#pragma once
// A clean headless engine and framework for the shell and arrangement tests, with helpers that
// build the house floor the way the main scene does: a 12 x 12 floor collider on the "Grid"
// layer and the floor grid with its origin half a cell off, so cell (x, y) is centred on (x, 0, y).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/grid.h"
#include "engine/physics/layer_mask.h"
#include "framework/core/k_framework_state.h"
#include "game/arrangement/grid_tile.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Kavo::Mossbrick::Testing {

class ShellTest : public Engine::Testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Kavo::ResetFrameworkState();
    log = std::make_unique<Engine::LogCapture>();
  }
  void TearDown() override {
    log.reset();
    UiTest::TearDown();
  }

  // The floor grid object: an engine grid laid on the floor and the GridTile on it.
  static Engine::SceneObject* MakeGrid(Engine::Vec3 origin = Engine::Vec3(-0.5f, 0, -0.5f)) {
    auto* o = Engine::World::CreateObject("GridTile");
    o->GetTransform()->SetPosition(origin);
    auto* grid = o->AddComponent<Engine::Grid>();
    grid->cellSize = Engine::Vec3(1, 1, 0);
    grid->cellSwizzle = Engine::GridSwizzle::XZY;
    o->AddComponent<GridTile>();
    return o;
  }
  // The floor: a thin box whose top face is y = 0 over cells 0..11 in x and z.
  static Engine::SceneObject* MakeFloor() {
    auto* o = Engine::World::CreateObject("Floor");
    o->SetLayer(Engine::LayerMask::NameToLayer("Grid"));
    o->GetTransform()->SetPosition(Engine::Vec3(5.5f, -0.05f, 5.5f));
    o->GetTransform()->SetLocalScale(Engine::Vec3(12, 0.1f, 12));
    o->AddComponent<Engine::BoxCollider>();
    return o;
  }

  std::unique_ptr<Engine::LogCapture> log;
};

}  // namespace Kavo::Mossbrick::Testing
