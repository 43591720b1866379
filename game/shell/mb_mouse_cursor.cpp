/*
 * Moves a cursor object to the pointer, keeping this frame's and the last frame's position for
 * others to read, and turns decorations by a time-scaled angle.
 */
#include "game/shell/mb_mouse_cursor.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "framework/core/k_framework_state.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbMouseCursor, "Kavo.Mossbrick.MbMouseCursor");
MB_REGISTER_TYPE(Rotate, "Kavo.Mossbrick.Rotate");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbMouseCursor::ResetClassState(); }), true);
}

void MbMouseCursor::OnEnable() {
  s_instance = this;
  // Both positions start equal, so the first difference between them is not a jump from the
  // origin.
  _currentPos = _prevPos = Engine::Vec2(Engine::Input::MousePosition());
}

void MbMouseCursor::Update() {
  _prevPos = _currentPos;
  _currentPos = Engine::Vec2(Engine::Input::MousePosition());
  GetTransform()->SetPosition(Engine::Vec3(_currentPos, 0.0f));
}

void Rotate::Start() { _angles = GetTransform()->EulerAngles(); }

void Rotate::Update() {
  _angles.y += kDegreesPerSecond * Engine::Time::DeltaTime();
  GetTransform()->SetEulerAngles(_angles);
}

}  // namespace Kavo::Mossbrick
