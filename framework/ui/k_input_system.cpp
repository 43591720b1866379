/*
 * Samples one primary pointer per frame, from touch or mouse, and turns it into down, drag, up and
 * click events. Update stores position and movement in the current instance, and the static
 * getters read them from there. Those getters return zero or false when there is no instance, and
 * between updates they repeat the last sample.
 */
#include "framework/ui/k_input_system.h"

#include <glm/geometric.hpp>

#include "engine/core/ref.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/event_system.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_framework_state.h"

namespace Kavo {
namespace {
Engine::Ref<KInputSystem> s_instance;
// Registers at static initialization, so that a framework reset also forgets the instance.
const bool s_resetRegistered = [] {
  KFrameworkState::AddReset([] { KInputSystem::ResetClassState(); });
  return true;
}();

// The primary button: the left mouse button, or the first touch when fingers are down.
struct Primary {
  Engine::Vec3 position;
  bool down, held, up;
};
Primary SamplePrimary() {
  // Touch takes precedence over the mouse. A touch counts as held from its first frame on, and a
  // cancelled one counts as released.
  if (Engine::Input::TouchCount() > 0) {
    Engine::Touch t = Engine::Input::GetTouch(0);
    const bool ended = t.phase == Engine::TouchPhase::Ended || t.phase == Engine::TouchPhase::Canceled;
    return {Engine::Vec3(t.position, 0), t.phase == Engine::TouchPhase::Began, !ended, ended};
  }
  return {Engine::Input::MousePosition(), Engine::Input::GetMouseButtonDown(0), Engine::Input::GetMouseButton(0),
          Engine::Input::GetMouseButtonUp(0)};
}
}  // namespace

KInputSystem* KInputSystem::Instance() { return s_instance.Get(); }
void KInputSystem::ResetClassState() { s_instance.Reset(); }

// The instance that wakes last becomes the current one.
void KInputSystem::Awake() { s_instance = this; }

void KInputSystem::OnDestroy() {
  // An older instance must not clear a newer one that has taken its place.
  if (s_instance.Get() == this) s_instance.Reset();
}

void KInputSystem::Update() {
  const Primary p = SamplePrimary();
  _mousePosition = p.position;
  const float w = static_cast<float>(Engine::Screen::Width());
  const float h = static_cast<float>(Engine::Screen::Height());
  // Outside the screen the position is still stored, but no event is raised; the edges themselves
  // count as inside.
  if (_mousePosition.x < 0 || _mousePosition.y < 0 || _mousePosition.x > w || _mousePosition.y > h) {
    _mouseMovement = Engine::Vec3(0);
    return;
  }
  if (p.down) {
    // Both anchors start at the press, so the movement in that frame is zero and no drag is
    // raised.
    _prevMouseDownPosition = _mouseDownPosition = _mousePosition;
    KEventHandler::ExecuteEvent(KEvents::OnTouchDown);
  }
  _mouseMovement = Engine::Vec3(0);
  if (p.held) {
    // Movement is per frame, not since the press: x going 100, 108, 110 gives 8, then 2.
    _mouseMovement = _mousePosition - _prevMouseDownPosition;
    _prevMouseDownPosition = _mousePosition;
    if (glm::length(_mouseMovement) > 0) KEventHandler::ExecuteEvent(KEvents::OnTouchDrag);
  }
  if (p.up) {
    KEventHandler::ExecuteEvent(KEvents::OnTouchUp);
    const Engine::Vec3 d = _mousePosition - _mouseDownPosition;
    // Compares the squared distance from press to release, so a click needs practically the same
    // point: one pixel off gives 1 and no click. The path between does not matter, and the up
    // event comes first.
    if (glm::dot(d, d) < 9.9999994e-11f) KEventHandler::ExecuteEvent(KEvents::OnTouchClick);
  }
}

Engine::Vec3 KInputSystem::MousePosition() { return s_instance ? s_instance->_mousePosition : Engine::Vec3(0); }
Engine::Vec3 KInputSystem::MouseMovement() { return s_instance ? s_instance->_mouseMovement : Engine::Vec3(0); }
bool KInputSystem::IsActive() {
  KInputSystem* i = s_instance.Get();
  return i && i->Owner()->ActiveSelf() && i->Enabled();
}
bool KInputSystem::IsMouseMoved() { return glm::length(MouseMovement()) != 0; }
bool KInputSystem::IsPointerOverUI() { return IsPointerOverUIObject(MousePosition()); }
// Unlike the position getters, scrolling reads zero while the component is disabled or its object
// inactive.
float KInputSystem::MouseScroll() { return IsActive() ? Engine::Input::MouseScrollDelta().y : 0.0f; }
bool KInputSystem::IsPointerOverUIObject(Engine::Vec3 touchPos) {
  return Engine::EventSystem::Current().IsPointerOverGameObject(Engine::Vec2(touchPos.x, touchPos.y));
}

}  // namespace Kavo
