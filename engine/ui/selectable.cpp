/*
 * Keeps pointer and selection flags and shows them as a tint on the target graphic. The event
 * handlers change a flag and call ApplyTransition, which works out the state afresh and starts or
 * continues a fade. LateUpdate advances the fade's clock and applies it again.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace Engine {

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the element's own object. A group that ignores its parents ends it only
  // after the other groups on that object were checked, so one of those can still lock the
  // element.
  for (SceneObject* o = Owner(); o; o = o->Parent()) {
    bool stop = false;
    for (CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
      if (!g->Enabled()) continue;
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) stop = true;
    }
    if (stop) break;
  }
  return true;
}

// The order of the tests is the ranking: Disabled beats everything, and a held press outranks
// hover and selection even when the pointer has slid off.
SelectionState Selectable::CurrentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (_pointerDown && _pointerInside) return SelectionState::Pressed;
  if (_pointerDown) return SelectionState::Pressed;
  if (_pointerInside) return SelectionState::Highlighted;
  if (_selected) return SelectionState::Selected;
  return SelectionState::Normal;
}

void Selectable::Select() {
  if (IsInteractable()) EventSystem::Current().SetSelectedGameObject(Owner());
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() { ApplyTransition(true); }

void Selectable::OnDisable() {
  // Pointer flags are cleared so that an element enabled again does not come back pressed;
  // _selected is left as it is.
  _pointerInside = _pointerDown = false;
  _tintSet = false;
  if (auto* g = targetGraphic.Get()) g->SetTint(Vec4(1));
}

void Selectable::LateUpdate() {
  // Bounded: a fade never lasts a minute, and the sum keeps its precision.
  _tintElapsed = std::min(_tintElapsed + Time::UnscaledDeltaTime(), 60.0f);
  ApplyTransition();
}

void Selectable::ApplyTransition(bool instant) {
  Graphic* g = targetGraphic.Get();
  if (!g) return;
  if (transition != SelectionTransition::ColorTint) {
    // Forgetting the tint makes a later return to ColorTint start at its colour without a fade.
    _tintSet = false;
    g->SetTint(Vec4(1));
    return;
  }
  Vec4 c = colors.normalColor;
  switch (CurrentSelectionState()) {
    case SelectionState::Normal: c = colors.normalColor; break;
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Selected: c = colors.selectedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
  }
  const Vec4 target = c * colors.colorMultiplier;
  // Taking this path for a zero duration also protects the division below.
  if (instant || !_tintSet || colors.fadeDuration <= 0) {
    _tintFrom = _tintTo = target;
    _tintSet = true;
    g->SetTint(target);
    return;
  }
  // Colours are compared, not states, so editing the colour block starts a fade too, while two
  // states of equal colour do not restart one.
  if (target != _tintTo) {
    // A new state fades from wherever the last fade has got to.
    _tintFrom = g->Tint();
    _tintTo = target;
    _tintElapsed = 0;
  }
  // With a duration of 0.1 and 0.025 elapsed, t is 0.25; once the fade is over it stays at 1.
  const float t = std::min(1.0f, _tintElapsed / colors.fadeDuration);
  g->SetTint(_tintFrom + (_tintTo - _tintFrom) * t);
}

void Selectable::OnPointerEnter(PointerEventData&) {
  _pointerInside = true;
  ApplyTransition();
}
void Selectable::OnPointerExit(PointerEventData&) {
  _pointerInside = false;
  ApplyTransition();
}
void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  if (IsInteractable()) Select();
  // Set even on a locked element, which still shows Disabled but turns Pressed if it is unlocked
  // during the press.
  _pointerDown = true;
  ApplyTransition();
}
void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  _pointerDown = false;
  ApplyTransition();
}
void Selectable::OnSelect() {
  _selected = true;
  ApplyTransition();
}
void Selectable::OnDeselect() {
  _selected = false;
  ApplyTransition();
}

}  // namespace Engine
