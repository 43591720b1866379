#pragma once
// The house floor with a quarter-view camera and the arrangement input, and helpers that put
// pieces on cells and move the injected pointer over cells, as the lobby's arrangement does.
#include <set>
#include <string>
#include <utility>

#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "game/arrangement/bath_object.h"
#include "game/arrangement/input_arrangement.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {

using CellSet = std::set<std::pair<int, int>>;

class ArrangementTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeGrid();
    MakeFloor();
    auto* camObject = Engine::World::CreateObject("Camera");
    camObject->GetTransform()->SetPosition(Engine::Vec3(-6.6f, 14.6f, -6.6f));
    camObject->GetTransform()->SetEulerAngles(Engine::Vec3(42, 45, 0));
    cam = camObject->AddComponent<Engine::Camera>();
    cam->isMain = true;
    cam->fieldOfView = 40;
  }

  // A piece of `cells` cells standing on (x, z), turned by `yaw`, registered on its run.
  static BathObject* MakePiece(const std::string& name, int cells, int x, int z, float yaw = 0, bool registered = true) {
    auto* o = Engine::World::CreateObject(name);
    o->SetActive(false);
    o->SetLayer(Engine::LayerMask::NameToLayer("BathObj"));
    auto* box = o->AddComponent<Engine::BoxCollider>();
    box->center = Engine::Vec3((cells - 1) * 0.5f, 0.5f, 0);
    box->size = Engine::Vec3(static_cast<float>(cells), 1, 0.9f);
    Engine::World::CreateObject("Model", o);
    auto* marker = Engine::World::CreateObject("FloorMarker", o);
    marker->AddComponent<Engine::MeshFilter>();
    marker->AddComponent<Engine::MeshRenderer>()->material = Engine::Material::Create(Engine::Vec4(1));
    auto* piece = o->AddComponent<BathObject>();
    piece->cell_count = cells;
    o->GetTransform()->SetPosition(Engine::Vec3(static_cast<float>(x), 0, static_cast<float>(z)));
    o->GetTransform()->SetEulerAngles(Engine::Vec3(0, yaw, 0));
    o->SetActive(true);
    if (registered) piece->SetCell();
    return piece;
  }

  // Every cell of the floor that is held.
  static CellSet Held() {
    CellSet held;
    for (int z = 0; z < 12; ++z)
      for (int x = 0; x < 12; ++x)
        if (!GridTile::GetGridInfo(glm::ivec3(x, z, 0))->IsEmpty) held.insert({x, z});
    return held;
  }

  Engine::Vec2 Screen(float x, float z) const { return Engine::Vec2(cam->WorldToScreenPoint(Engine::Vec3(x, 0, z))); }

  // Press on (fx, fz), move to (tx, tz) over a few frames, release there.
  void DragCells(int fx, int fz, int tx, int tz) {
    MoveTo(Screen(fx, fz));
    Press(Screen(fx, fz));
    for (int i = 1; i <= 4; ++i)
      MoveTo(Screen(fx + (tx - fx) * i / 4.0f, fz + (tz - fz) * i / 4.0f));
    Release(Screen(tx, tz));
  }

  Engine::Camera* cam = nullptr;
};

}  // namespace Kavo::Mossbrick::Testing
