#pragma once
// A slider: a value between a minimum and a maximum shown by a fill and a handle, changed by
// pressing or dragging along it.
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(SliderDirection, LeftToRight, RightToLeft, BottomToTop, TopToBottom)

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;
  UiEvent<float> onValueChanged;

  float Value() const { return value; }
  // Clamps (and rounds for whole numbers); notifies the listeners when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float n);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override { eventData.used = false; }

 protected:
  void LateUpdate() override;
  void UpdateVisuals();

 private:
  float Clamp(float v) const;
  void UpdateFromPointer(const PointerEventData& eventData);
};
BOOST_DESCRIBE_STRUCT(Slider, (Selectable),
                      (fillRect, handleRect, direction, minValue, maxValue, wholeNumbers, value, onValueChanged, SetValue))

}  // namespace Engine
