#include "engine/ui/selectable.h"

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace Engine {

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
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

void Selectable::OnEnable() { ApplyTransition(); }

void Selectable::OnDisable() {
  _pointerInside = _pointerDown = false;
  if (auto* g = targetGraphic.Get()) g->SetTint(Vec4(1));
}

void Selectable::LateUpdate() { ApplyTransition(); }

void Selectable::ApplyTransition() {
  Graphic* g = targetGraphic.Get();
  if (!g) return;
  if (transition != SelectionTransition::ColorTint) {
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
  g->SetTint(c * colors.colorMultiplier);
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
