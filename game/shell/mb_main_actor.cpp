/*
 * Turns the object about its own y axis while button 0 is dragged sideways, provided that the
 * press cast a ray that hit something.
 */
#include "game/shell/mb_main_actor.h"

#include "engine/input/input.h"
#include "engine/physics/physics.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbMainActor, "Kavo.Mossbrick.MbMainActor");

void MbMainActor::ResetRotation() { GetTransform()->SetLocalRotation(Engine::Quat(1, 0, 0, 0)); }

void MbMainActor::Update() {
  using Engine::Input;
  const Engine::Vec3 pointer = Input::MousePosition();
  if (Input::GetMouseButtonDown(0)) {
    if (Engine::Camera* cam = Engine::Camera::Main()) {
      if (Engine::Physics::Raycast(cam->ScreenPointToRay(Engine::Vec2(pointer)))) {
        _lastTouchPosition = pointer;
        _selected = true;
      }
    }
  }
  if (_selected) {
    // Counts movement since the previous frame, as the stored position advances each time: going
    // from x 100 to 110 turns by 10 times RotSpeed.
    const float degrees = (pointer.x - _lastTouchPosition.x) * RotSpeed;
    Engine::Transform* tm = GetTransform();
    tm->SetLocalRotation(tm->LocalRotation() * Engine::Math::AngleAxis(degrees, Engine::Vec3(0, 1, 0)));
    _lastTouchPosition = pointer;
    // Checked after turning, so the movement of the release frame still counts.
    if (!Input::GetMouseButton(0)) _selected = false;
  }
}

}  // namespace Kavo::Mossbrick
