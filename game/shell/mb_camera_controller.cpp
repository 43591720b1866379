/*
 * Finds the camera on a controller's own object and lets a quarter view be turned by dragging.
 * LateUpdate keeps a capture flag, set by pressing button 1 or 2 away from the UI and cleared by
 * releasing either, and turns the object only while it is set. The house controller adds its type
 * and a class-wide instance, set once the base has looked up the camera.
 */
#include "game/shell/mb_camera_controller.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "framework/core/k_framework_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_ENUM(eCameraControllerType, "Kavo.Mossbrick.eCameraControllerType");
MB_REGISTER_TYPE(MbCameraController, "Kavo.Mossbrick.MbCameraController");
MB_REGISTER_TYPE(MbCameraController_QuarterView, "Kavo.Mossbrick.MbCameraController_QuarterView");
MB_REGISTER_TYPE(MbCameraController_House, "Kavo.Mossbrick.MbCameraController_House");
MB_METHOD_PARAMS(MbCameraController, ResetCamera, "distance");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbCameraController_House::ResetClassState(); }), true);
}

void MbCameraController::Awake() { _camera = Owner()->GetComponent<Engine::Camera>(); }

Engine::Camera* MbCameraController::EngineCamera() {
  if (!_camera) _camera = Owner()->GetComponent<Engine::Camera>();
  return _camera.Get();
}

void MbCameraController_QuarterView::LateUpdate() {
  if (!ShellHooks::IsInputSystemActive()) return;
  using Engine::Input;
  const bool secondaryOrMiddleDown = Input::GetMouseButtonDown(1) || Input::GetMouseButtonDown(2);
  // Only the press is tested against the UI, so a drag begun over the scene keeps turning when the
  // pointer crosses a window.
  if (secondaryOrMiddleDown && !ShellHooks::IsPointerOverUI(Engine::Vec2(Input::MousePosition()))) _mouseCapture = true;
  if (Input::GetMouseButtonUp(1) || Input::GetMouseButtonUp(2)) _mouseCapture = false;

  if (!_mouseCapture || !(Input::GetMouseButton(1) || Input::GetMouseButton(2))) return;
  const Engine::Vec3 m = ShellHooks::InputMouseMovement();
  // Button 2 captures the pointer but does not turn the view, even with button 1 held as well.
  if (glm::length(m) == 0.0f || Input::GetMouseButton(2)) return;
  const float dt = Engine::Time::DeltaTime();
  Engine::Transform* tm = GetTransform();
  // With RotSpeed 10, a movement of 5 in a frame of 0.02 s gives 1 degree of yaw; the same
  // movement in y gives -0.3 degrees of pitch.
  const float yaw = m.x * Setting.RotSpeed * dt;
  const float pitch = m.y * Setting.RotSpeed * dt * -0.3f;
  // Yaw is applied from the left, about the world's vertical, and pitch from the right, about the
  // object's own x axis, so drags do not build up roll.
  tm->SetRotation(Engine::Math::AngleAxis(yaw, Engine::Vec3(0, 1, 0)) * tm->Rotation());
  tm->SetLocalRotation(tm->LocalRotation() * Engine::Math::AngleAxis(pitch, Engine::Vec3(1, 0, 0)));
}

void MbCameraController_House::Awake() {
  MbCameraController::Awake();
  s_instance = this;
}

}  // namespace Kavo::Mossbrick
