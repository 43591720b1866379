/*
 * Keeps floor occupancy in step with a standing piece of furniture. Awake makes an empty run of
 * cell_count entries, SetCell fills it from the present position and right direction, and
 * BeginMove, Rot and RollBack give cells back. The records belong to GridTile and are shared, so
 * their IsEmpty flags are what other pieces see. SetCell does not test those flags itself, so
 * IsCheckRange has to pass first.
 */
#include "game/arrangement/bath_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/mesh.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_logger.h"
#include "game/arrangement/global_button.h"
#include "game/arrangement/grid_tile.h"
#include "game/arrangement/mb_list_item_drag_furniture.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(BathObject, "Kavo.Mossbrick.BathObject");

void BathObject::Awake() {
  if (cell_count > 1) {
    Engine::SceneObject* marker = Owner()->ChildCount() > 1 ? Owner()->Child(1) : nullptr;
    Engine::MeshRenderer* renderer = marker ? marker->GetComponent<Engine::MeshRenderer>() : nullptr;
    if (renderer) {
      // Its own copy, so that stretching the texture does not stretch every other marker.
      if (renderer->material) renderer->material = std::make_shared<Engine::Material>(*renderer->material);
      else renderer->material = Engine::Material::Create(Engine::Vec4(1));
      // With cell_count 3 the marker is scaled to 3 and moved to local x = 1, so a mesh one unit
      // wide spans -0.5 to 2.5, under cells 0 to 2.
      const float n = static_cast<float>(cell_count);
      marker->GetTransform()->SetLocalPosition(Engine::Vec3((n - 1) * 0.5f, 0, 0));
      marker->GetTransform()->SetLocalScale(Engine::Vec3(n, 1, 1));
      renderer->material->mainTextureScale = Engine::Vec2(n, 1);
    } else {
      Engine::Log::Warning(Owner()->Name() + ": no floor marker (child 1 with a mesh renderer) to stretch");
    }
  }
  // Clamping keeps a negative count from becoming a huge size. Null entries mean the object is not
  // registered yet.
  _cells.assign(static_cast<std::size_t>(std::max<std::int32_t>(cell_count, 0)), nullptr);
}

void BathObject::SetCell() {
  const Engine::Vec3 p = GetTransform()->Position();
  const Engine::Vec3 r = GetTransform()->Right();
  std::vector<std::shared_ptr<Data_Cell>> run(_cells.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    run[i] = GridTile::GetGridInfo(p + r * static_cast<float>(i));
    if (!run[i]) {
      // Callers check the run first; a run that leaves the floor is never half taken.
      Engine::Log::Error(Owner()->Name() + ": cell " + std::to_string(i) + " of its run lies off the floor; nothing registered");
      return;
    }
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    _cells[i] = run[i];
    _cells[i]->IsEmpty = false;
  }
  for (const auto& cell : _cells) KLogger::ColorWrite(eLogColor::GREEN, "타일 등록(ID) : {0}", cell->CellID());
}

// The start comes from the argument but the direction from the present transform, so turn the
// object before asking. Its own held cells count as taken; call BeginMove first. Facing +x with
// cell_count 3, a start at x = 10 passes 11 and fails at 12, off the floor.
bool BathObject::IsCheckRange(const std::shared_ptr<Data_Cell>& cell) {
  if (!cell || !cell->IsEmpty) return false;
  const Engine::Vec3 r = GetTransform()->Right();
  for (std::int32_t i = 1; i < cell_count; ++i) {
    auto c = GridTile::GetGridInfo(cell->_pos + r * static_cast<float>(i));
    if (!c || !c->IsEmpty) return false;
  }
  return true;
}

void BathObject::BeginMove() {
  if (!IsRegistered()) return;
  // Entries are emptied but not removed, because SetCell takes the length of its run from _cells.
  for (auto& cell : _cells) {
    if (cell) cell->IsEmpty = true;
    cell.reset();
  }
}

void BathObject::OnClick_Object() {
  GlobalButton* buttons = GlobalButton::Instance();
  if (!buttons || _rolled_back) return;
  // The callbacks stay on the shared buttons and may outlive this object, so they test a Ref
  // instead of capturing a bare pointer.
  Engine::Ref<BathObject> self(this);
  buttons->Active(GetTransform(), [self] {
    if (self) self->Rot();
  }, [self] {
    if (self) self->RollBack();
  });
}

void BathObject::QuarterTurn(Engine::Transform* tm) {
  Engine::Vec3 e = tm->EulerAngles();
  // Angles read back carry rounding (0 may come back as 359.99997); a facing is a whole number
  // of degrees, so read it as one before stepping.
  float yaw = std::round(e.y);
  // 359.99997 is rounded to 360, becomes 0 here and steps to 90; 270 steps to 360 and wraps to 0.
  if (yaw >= 360) yaw -= 360;
  yaw += 90;
  if (yaw > 270) yaw = 0;
  e.y = yaw;
  tm->SetEulerAngles(e);
}

void BathObject::Rot() {
  if (cell_count <= 0 || _rolled_back) return;
  Engine::Transform* tm = GetTransform();
  if (cell_count == 1) {
    QuarterTurn(tm);
    return;
  }
  // A moving object holds no run to turn on.
  if (!IsRegistered()) return;
  const Engine::Quat before = tm->Rotation();
  // Cell 0 is the pivot and stays taken. The others are freed before probing, so that the object's
  // own cells do not block a new facing.
  std::vector<std::shared_ptr<Data_Cell>> freed(_cells.begin() + 1, _cells.end());
  for (auto& c : freed)
    if (c) c->IsEmpty = true;
  const Engine::Vec3 p = tm->Position();
  // Turns add up, so three attempts from 0 try 90, 180 and 270; a fourth would only return to the
  // start.
  for (int attempt = 0; attempt < 3; ++attempt) {
    QuarterTurn(tm);
    const Engine::Vec3 r = tm->Right();
    std::vector<std::shared_ptr<Data_Cell>> run;
    for (std::int32_t j = 1; j < cell_count; ++j) {
      auto c = GridTile::GetGridInfo(p + r * static_cast<float>(j));
      if (!c || !c->IsEmpty) break;
      run.push_back(std::move(c));
    }
    // A blocked or missing cell leaves the run short, and a partial run is never taken.
    if (static_cast<std::int32_t>(run.size()) != cell_count - 1) continue;
    for (std::size_t j = 0; j < run.size(); ++j) {
      _cells[j + 1] = run[j];
      _cells[j + 1]->IsEmpty = false;
    }
    return;
  }
  // No facing fits. _cells was not changed, so restoring the rotation and the flags brings back
  // the old state.
  tm->SetRotation(before);
  for (auto& c : freed)
    if (c) c->IsEmpty = false;
}

void BathObject::RollBack() {
  // A second press before the object is gone would return its slot twice.
  if (_rolled_back) return;
  _rolled_back = true;
  KEventHandler::ExecuteEvent(kRollBackEvent, listItem.Get());
  if (GlobalButton* buttons = GlobalButton::Instance()) buttons->DeActive();
  // The cells are released after this call, so an immediate destruction here would break the code
  // below.
  Destroy();
  std::vector<std::shared_ptr<Data_Cell>> held;
  for (auto& c : _cells)
    if (c) held.push_back(c);
  // An object rolled back while moving holds no cells; the empty run then changes nothing.
  GridTile::MoveOutCellInfo(held);
  for (auto& c : _cells) c.reset();
}

}  // namespace Kavo::Mossbrick
