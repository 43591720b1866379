/*
 * Shows one shared pair of buttons at a target's place on screen and routes clicks to the caller's
 * actions. Awake records the instance before hiding the object, so that Instance can still reach
 * it. Active wires, places and then shows the buttons; DeActive only hides them, leaving the
 * listeners until the next Active.
 */
#include "game/arrangement/global_button.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/k_framework_state.h"
#include "game/arrangement/arrangement_rays.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(GlobalButton, "Kavo.Mossbrick.GlobalButton");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { GlobalButton::ResetClassState(); }), true);

// The canvas the buttons stand on, in reference units; the reference layout when there is none.
Engine::Vec2 CanvasSize(Engine::Transform* tm) {
  Engine::SceneObject* parent = tm ? tm->Owner()->Parent() : nullptr;
  if (parent)
    if (auto* rt = dynamic_cast<Engine::RectTransform*>(parent->GetTransform())) {
      const Engine::Vec2 size = rt->Size();
      // A canvas with no size would put every target at the centre.
      if (size.x > 0 && size.y > 0) return size;
    }
  return {1920, 1080};
}
}  // namespace

void GlobalButton::Awake() {
  s_instance = this;
  _TM = GetTransform();
  Owner()->SetActive(false);
}

Engine::Vec2 GlobalButton::PlaceFor(Engine::Vec3 viewport, Engine::Vec2 canvasSize) {
  // On 1920 x 1080, viewport (0.75, 0.1) gives x = 1440 - 960 = 480 and y = 108 - 540 = -432,
  // which is raised to -400.
  return {viewport.x * canvasSize.x - canvasSize.x * 0.5f,
          std::max(viewport.y * canvasSize.y - canvasSize.y * 0.5f, kLowestY)};
}

void GlobalButton::Active(Engine::Transform* target, std::function<void()> rot, std::function<void()> rollBack) {
  auto wire = [](Engine::Button* button, std::function<void()> action) {
    if (!button) return;
    // Without this, a click would also run the actions of the piece pressed before.
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([] { ShellHooks::PlayEffect("Click"); });
    if (action) button->onClick.AddListener(std::move(action));
  };
  wire(_button_Rot.Get(), std::move(rot));
  wire(_button_RollBack.Get(), std::move(rollBack));
  Engine::Camera* cam = ArrangementRays::SceneCamera();
  if (target && cam && _TM) {
    const Engine::Vec2 at = PlaceFor(cam->WorldToViewportPoint(target->Position()), CanvasSize(_TM.Get()));
    _TM->SetLocalPosition(Engine::Vec3(at, 0));
    _TM->SetLocalRotation(Engine::Quat(1, 0, 0, 0));
  }
  Owner()->SetActive(true);
}

void GlobalButton::DeActive() { Owner()->SetActive(false); }

bool GlobalButton::IsShown() const { return Owner()->ActiveSelf(); }

}  // namespace Kavo::Mossbrick
