#pragma once
// The interface event system (frame phase 2): finds every interface element under a screen point,
// front to back, and turns the pointer's movement and buttons into enter/exit, down/up/click and
// drag notifications; it also tracks the selected element.
//
// Routing: a press goes to the nearest down handler at or above the element hit, which becomes
// the pressed object; the drag target (the nearest drag handler) is fixed at the same moment. The
// release always goes to the pressed object; a click follows only when the release is over the
// pressed object and no drag began. Once the pointer moves past the drag threshold, begin-drag,
// drag on every move and end-drag on release go to the drag target wherever the pointer is, and
// the click is cancelled.
#include <functional>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/event_handlers.h"

namespace Engine {

class EventSystem final : public EngineService {
 public:
  static EventSystem& Current();

  // Every raycast-target element under the point, front to back: canvases in drawing order,
  // blocked by canvas groups that do not block raycasts, clipped by masks.
  std::vector<RaycastResult> RaycastAll(Vec2 screenPoint) const;
  // Whether the pointer (mouse, or the first touch) is over an interface element.
  bool IsPointerOverGameObject() const;
  bool IsPointerOverGameObject(Vec2 screenPoint) const { return !RaycastAll(screenPoint).empty(); }

  SceneObject* CurrentSelectedGameObject() const { return _selected.Get(); }
  void SetSelectedGameObject(SceneObject* object);

  // Movement (screen pixels) past which a press becomes a drag.
  int pixelDragThreshold = 10;
  // False stops all pointer notifications (the framework may lock the interface).
  bool sendNavigationEvents = true;
  bool enabled = true;

  // The left button's pointer state, for diagnostics and tests.
  const PointerEventData& PointerData(int button = 0) const { return _pointers[button]; }

  // Registers the event system with the world (idempotent).
  static void Install();

  void OnPhase(FramePhase phase) override;
  void Reset() override;

 private:
  void Process();
  void ProcessButton(int button, const RaycastResult& hit, bool pressed, bool released);
  void UpdateHover(const RaycastResult& hit);

  PointerEventData _pointers[3];
  std::vector<Ref<SceneObject>> _hovered;  // the hovered element and its ancestors
  Ref<SceneObject> _selected;
  Vec2 _lastPosition{0, 0};
  bool _hasLastPosition = false;
};

// Finding and calling handlers on objects.
namespace ExecuteEvents {

// The nearest object, at `object` or above, with an active and enabled handler of type H.
template <class H>
SceneObject* GetEventHandler(SceneObject* object);
// Calls `call` on every active, enabled handler of type H on the object itself; true when any.
template <class H>
bool Execute(SceneObject* object, const std::function<void(H&)>& call);
// Execute on GetEventHandler<H>(object); returns the object that handled it, or null.
template <class H>
SceneObject* ExecuteHierarchy(SceneObject* object, const std::function<void(H&)>& call);

bool HasActiveHandler(SceneObject* object, const std::function<bool(Component*)>& isHandler);
void Guarded(Component* component, const char* what, const std::function<void()>& call);

template <class H>
bool Execute(SceneObject* object, const std::function<void(H&)>& call) {
  if (!object || !object->ActiveInHierarchy()) return false;
  std::vector<Ref<Component>> targets;
  for (auto& c : object->Components()) {
    if (c->IsDestroyed() || (c->IsBehaviour() && !c->Enabled())) continue;
    if (dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
  }
  for (auto& ref : targets) {
    Component* c = ref.Get();
    if (!c || c->IsDestroyed() || (c->IsBehaviour() && !c->Enabled())) continue;
    if (!c->Owner() || !c->Owner()->ActiveInHierarchy()) continue;
    H* h = dynamic_cast<H*>(c);
    Guarded(c, "pointer notification", [&] { call(*h); });
  }
  return !targets.empty();
}

template <class H>
SceneObject* GetEventHandler(SceneObject* object) {
  for (SceneObject* o = object; o; o = o->Parent())
    if (HasActiveHandler(o, [](Component* c) { return dynamic_cast<H*>(c) != nullptr; })) return o;
  return nullptr;
}

template <class H>
SceneObject* ExecuteHierarchy(SceneObject* object, const std::function<void(H&)>& call) {
  SceneObject* target = GetEventHandler<H>(object);
  if (target) Execute<H>(target, call);
  return target;
}

}  // namespace ExecuteEvents

}  // namespace Engine
