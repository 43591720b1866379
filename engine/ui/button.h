#pragma once
// A button: a selectable that runs its click event list when clicked while interactable.
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine {

class Button : public Selectable, public IPointerClickHandler {
 public:
  UiEvent<> onClick;

  void OnPointerClick(PointerEventData& eventData) override;
  // Clicks the button as a press and release would (when it is active and interactable).
  void Press();
};
BOOST_DESCRIBE_STRUCT(Button, (Selectable), (onClick))

}  // namespace Engine
