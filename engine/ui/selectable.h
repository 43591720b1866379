#pragma once
// Base of the elements a child can operate (buttons, sliders, input fields): interactable or
// not, and a colour transition of the target graphic through normal, highlighted, pressed,
// selected and disabled.
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/graphic.h"

namespace Engine {

struct ColorBlock {
  Vec4 normalColor{1, 1, 1, 1};
  Vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Vec4 pressedColor{0.784f, 0.784f, 0.784f, 1};
  Vec4 selectedColor{0.96f, 0.96f, 0.96f, 1};
  Vec4 disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
};
BOOST_DESCRIBE_STRUCT(ColorBlock, (), (normalColor, highlightedColor, pressedColor, selectedColor, disabledColor,
                                       colorMultiplier, fadeDuration))

BOOST_DEFINE_ENUM_CLASS(SelectionTransition, None, ColorTint)
enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  bool interactable = true;
  SelectionTransition transition = SelectionTransition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;

  bool Interactable() const { return interactable; }
  void SetInteractable(bool value) { interactable = value; }
  // Interactable itself and not locked by a canvas group above it.
  bool IsInteractable() const;
  SelectionState CurrentSelectionState() const;
  void Select();

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // The colour is re-applied each frame, so interactable changes (by code or groups) show.
  void LateUpdate() override;
  // Moves the tint toward the colour of the current state: over the block's fade duration (in
  // real time) after a change of state, at once when `instant` (an element that appears).
  void ApplyTransition(bool instant = false);

  bool _pointerInside = false;
  bool _pointerDown = false;
  bool _selected = false;

 private:
  Vec4 _tintFrom{1, 1, 1, 1};
  Vec4 _tintTo{1, 1, 1, 1};
  float _tintElapsed = 0;
  bool _tintSet = false;
};
BOOST_DESCRIBE_STRUCT(Selectable, (Behaviour), (interactable, transition, colors, targetGraphic, SetInteractable, Select))

}  // namespace Engine
