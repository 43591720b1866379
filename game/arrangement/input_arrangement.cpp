#include "game/arrangement/input_arrangement.h"

#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "framework/core/k_logger.h"
#include "game/arrangement/arrangement_rays.h"
#include "game/arrangement/global_button.h"
#include "game/arrangement/grid_tile.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(InputArrangement, "Kavo.Mossbrick.InputArrangement");

namespace {

constexpr float kSamePositionSq = 9.9999994e-11f;

std::optional<Engine::RaycastHit> CastAt(const Engine::Vec3& pointer, const char* layer) {
  return ArrangementRays::Cast(Engine::Vec2(pointer), layer);
}

void HideButtons() {
  if (GlobalButton* buttons = GlobalButton::Instance()) buttons->DeActive();
}

}  // namespace

bool InputArrangement::IsPointerOverUIObject() {
  return ShellHooks::IsPointerOverUI(Engine::Vec2(Engine::Input::MousePosition()));
}

void InputArrangement::Update() {
  // A second finger never starts or steers a drag: the primary pointer alone counts.
  Step(Engine::Input::MousePosition(), Engine::Input::GetMouseButtonDown(0), Engine::Input::GetMouseButton(0),
       Engine::Input::GetMouseButtonUp(0));
}

void InputArrangement::Step(const Engine::Vec3& pointer, bool down, bool held, bool up) {
  if (ShellHooks::IsPointerOverUI(Engine::Vec2(pointer))) {
    // A piece let go over the interface goes back to where it stood; left to wait, it would
    // hold no cells and stay in the air until the next press.
    if (_target && (up || !held)) ReturnTarget();
    return;
  }
  if (down) {
    if (auto hit = CastAt(pointer, "BathObj")) {
      BathObject* hitObject = hit->collider ? hit->collider->Owner()->GetComponentInParent<BathObject>() : nullptr;
      if (hitObject && !hitObject->IsRolledBack()) {
        _target = hitObject;
        _current_pos = pointer;
        const Engine::Vec3 at = hitObject->GetTransform()->Position();
        KLogger::ColorWrite(eLogColor::RED, "원래 위치 : {0}  / 갱신 후 위치 :  {1}", _obj_ori_pos, at);
        _obj_ori_pos = at;
        _is_drag = true;
      }
    } else {
      HideButtons();
    }
  } else if (up && _target) {
    Release();
  }
  _is_drag = _target && glm::dot(pointer - _current_pos, pointer - _current_pos) >= kSamePositionSq;
  _current_pos = pointer;
  if (held && _is_drag) {
    BathObject* target = _target.Get();
    target->BeginMove();
    HideButtons();
    auto hit = CastAt(pointer, "Grid");
    // Off the floor there is no cell to drop on: a release there returns the piece, as one
    // outside the 12 x 12 area does.
    _cell = hit ? GridTile::GetGridInfo(hit->point) : nullptr;
    if (!_cell) return;
    target->GetTransform()->SetPosition(_cell->_pos);
  }
}

void InputArrangement::Release() {
  BathObject* target = _target.Get();
  if (_cell && target->IsCheckRange(_cell)) {
    target->SetCell();
    KLogger::ColorWrite(eLogColor::RED, "위치갱신 : {0}", target->GetTransform()->Position());
  } else {
    target->GetTransform()->SetPosition(_obj_ori_pos);
    target->SetCell();
  }
  target->OnClick_Object();
  _is_drag = false;
  _target.Reset();
}

void InputArrangement::ReturnTarget() {
  BathObject* target = _target.Get();
  _target.Reset();
  _is_drag = false;
  if (!target || target->IsRolledBack()) return;
  if (!target->IsRegistered()) {
    target->GetTransform()->SetPosition(_obj_ori_pos);
    target->SetCell();
  }
}

void InputArrangement::OnDisable() {
  // The window closing or the scene changing in the middle of a drag: the piece returns to its
  // place instead of being left holding no cells.
  ReturnTarget();
  KObject::OnDisable();
}

}  // namespace Kavo::Mossbrick
