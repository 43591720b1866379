/*
 * Translates a pointer position into a value and the value into anchors for the fill and the
 * handle. A press or drag runs through UpdateFromPointer and SetNormalizedValue to SetValue, which
 * clamps, updates the anchors and notifies. LateUpdate sets the anchors again each frame, so
 * direct writes to the public fields show as well.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas.h"

namespace Engine {

float Slider::Clamp(float v) const {
  // std::clamp needs its limits in order; sorting them permits a range that runs from 10 down to
  // 0.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::SetValue(float v) {
  v = Clamp(v);
  // Compared after clamping and rounding, so moving from 3.2 to 3.4 with whole numbers sends no
  // event.
  if (v == value) return;
  value = v;
  // The anchors are updated first, so listeners already find them matching the new value.
  UpdateVisuals();
  onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float v) {
  value = Clamp(v);
  UpdateVisuals();
}

float Slider::NormalizedValue() const {
  if (maxValue == minValue) return 0;
  // Also works for a reversed range: from 10 to 0, value 4 gives -6 / -10 = 0.6.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::UpdateVisuals() {
  const float n = NormalizedValue();
  const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  const int axis = vertical ? 1 : 0;
  // At n = 0.25 the fill spans 0 to 0.25 of its parent, or 0.75 to 1 when reversed.
  if (RectTransform* fill = fillRect.Get()) {
    Vec2 mn(0), mx(1);
    if (reverse)
      mn[axis] = 1 - n;
    else
      mx[axis] = n;
    fill->anchorMin = mn;
    fill->anchorMax = mx;
  }
  if (RectTransform* handle = handleRect.Get()) {
    Vec2 mn(0), mx(1);
    // Both anchors coincide along the axis, which pins the handle to a point, and span the full
    // parent across it.
    mn[axis] = mx[axis] = reverse ? 1 - n : n;
    handle->anchorMin = mn;
    handle->anchorMax = mx;
  }
}

void Slider::LateUpdate() {
  // The base call keeps the colour fade running.
  Selectable::LateUpdate();
  UpdateVisuals();
}

void Slider::UpdateFromPointer(const PointerEventData& e) {
  // The handle slides inside its parent (the handle area), or else along the slider itself.
  RectTransform* area = nullptr;
  if (RectTransform* h = handleRect.Get()) area = dynamic_cast<RectTransform*>(h->Parent());
  if (!area) area = dynamic_cast<RectTransform*>(GetTransform());
  if (!area) return;
  Canvas* canvas = nullptr;
  if (auto* g = GetComponent<Graphic>()) canvas = g->GetCanvas();
  Vec2 local;
  area->ContainsScreenPoint(e.position, canvas ? canvas->EventCamera() : nullptr, &local);
  const Vec4 r = area->Rect();
  const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  // With the area starting at -50 and 200 wide, a local x of 0 gives 0.25. Points beyond the ends
  // are clamped later by SetNormalizedValue.
  float n = vertical ? (r.w > 0 ? (local.y - r.y) / r.w : 0) : (r.z > 0 ? (local.x - r.x) / r.z : 0);
  if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) n = 1 - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  // The base goes first, so the element is selected and marked as pressed before listeners hear of
  // the new value.
  Selectable::OnPointerDown(e);
  if (e.button == PointerButton::Left && IsInteractable()) UpdateFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button == PointerButton::Left && IsInteractable()) UpdateFromPointer(e);
}

}  // namespace Engine
