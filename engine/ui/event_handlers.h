#pragma once
// Pointer notifications a component receives by implementing these interfaces, and the data
// that comes with them.
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"

namespace Engine {

class Graphic;

// One element found under a screen point.
struct RaycastResult {
  Ref<SceneObject> gameObject;
  Ref<Graphic> graphic;
  Vec2 screenPosition{0, 0};
  int sortingOrder = 0;  // of the element's canvas
  int depth = 0;         // drawing order within the frame (higher is in front)
  bool IsValid() const { return static_cast<bool>(gameObject); }
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  int pointerId = -1;
  PointerButton button = PointerButton::Left;
  Vec2 position{0, 0};
  Vec2 delta{0, 0};
  Vec2 pressPosition{0, 0};
  Vec2 scrollDelta{0, 0};
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Ref<SceneObject> pointerEnter;   // the element under the pointer
  Ref<SceneObject> pointerPress;   // the object that received the down (handler of it)
  Ref<SceneObject> rawPointerPress;  // the element hit at press time
  Ref<SceneObject> pointerDrag;    // the drag target fixed at press
  bool eligibleForClick = false;
  bool dragging = false;
  int clickCount = 0;
  double clickTime = 0;
  // Set by a handler to stop an event from reaching further handlers (scroll, drag bubbling).
  bool used = false;
  void Use() { used = true; }
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& eventData) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& eventData) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

}  // namespace Engine
