/*
 * Turns one frame's mouse state into calls on interface components. The InterfaceEvents phase runs
 * Process, which takes the frontmost element under the pointer, updates hover, then runs press,
 * drag and release for each button, and sends the wheel last. State between frames is one
 * PointerEventData per button, the hovered chain and the selection. These hold objects as Ref and
 * resolve them again before calls, since a handler may destroy them.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_graph.h"

namespace Engine {

namespace ExecuteEvents {

// Backs GetEventHandler with the same filter that Execute applies, so an object found by the
// search is one Execute can call. A component that is not a behaviour is not asked whether it is
// enabled.
bool HasActiveHandler(SceneObject* object, const std::function<bool(Component*)>& isHandler) {
  if (!object || !object->ActiveInHierarchy()) return false;
  for (auto& c : object->Components()) {
    if (c->IsDestroyed() || (c->IsBehaviour() && !c->Enabled())) continue;
    if (isHandler(c.get())) return true;
  }
  return false;
}

// Keeps an exception inside the handler that threw it: the remaining handlers still run, and
// ProcessButton still reaches the lines that clear the press state.
void Guarded(Component* component, const char* what, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception in a ") + what + " of " + component->Describe() + ": " + e.what());
  } catch (...) {
    Log::Error(std::string("Unknown exception in a ") + what + " of " + component->Describe());
  }
}

}  // namespace ExecuteEvents

namespace {
EventSystem s_eventSystem;

std::vector<Ref<SceneObject>> Chain(SceneObject* o) {
  std::vector<Ref<SceneObject>> out;
  for (; o; o = o->Parent()) out.emplace_back(o);
  return out;
}

bool Contains(const std::vector<Ref<SceneObject>>& chain, const Ref<SceneObject>& o) {
  return std::any_of(chain.begin(), chain.end(), [&](const Ref<SceneObject>& r) { return r.Id() == o.Id(); });
}
}  // namespace

EventSystem& EventSystem::Current() { return s_eventSystem; }

void EventSystem::Install() { World::AddService(&s_eventSystem); }

// Drops hover, selection and presses silently: no exit, deselect or up is sent. Clearing
// _hasLastPosition makes the next delta zero, so the stale _lastPosition is not used.
void EventSystem::Reset() {
  for (auto& p : _pointers) p = PointerEventData{};
  _hovered.clear();
  _selected.Reset();
  _hasLastPosition = false;
  pixelDragThreshold = 10;
  enabled = true;
}

void EventSystem::OnPhase(FramePhase phase) {
  if (phase == FramePhase::InterfaceEvents && enabled) Process();
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 point) const {
  const auto elements = UiGraph::Collect();
  std::vector<RaycastResult> out;
  // Walking down from the last index puts the frontmost element first in the result, and Process
  // takes that first entry as its hit.
  for (int i = static_cast<int>(elements.size()) - 1; i >= 0; --i) {
    const UiElement& e = elements[static_cast<std::size_t>(i)];
    Graphic* g = e.graphic;
    if (!g->raycastTarget || !e.blocksRaycasts || !g->IsActiveAndEnabled()) continue;
    // The clip is x, y, width, height with edges included: (10, 20, 100, 50) accepts x from 10 to
    // 110 and y from 20 to 70.
    if (e.hasClip && (point.x < e.clip.x || point.y < e.clip.y || point.x > e.clip.x + e.clip.z ||
                      point.y > e.clip.y + e.clip.w))
      continue;
    if (!g->Raycast(point, e.camera)) continue;
    RaycastResult r;
    r.gameObject = Ref<SceneObject>(g->Owner());
    r.graphic = Ref<Graphic>(g);
    r.screenPosition = point;
    r.sortingOrder = e.sortingOrder;
    r.depth = i;
    out.push_back(r);
  }
  return out;
}

bool EventSystem::IsPointerOverGameObject() const {
  return !RaycastAll(Vec2(Input::MousePosition())).empty();
}

void EventSystem::SetSelectedGameObject(SceneObject* object) {
  if (_selected.Get() == object) return;
  SceneObject* old = _selected.Get();
  // Stored before the deselect call, so a handler sees the new selection and a nested selection it
  // makes is not overwritten afterwards.
  _selected = Ref<SceneObject>(object);
  if (old) ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // A deselect handler may have selected something else meanwhile; only notify the current one.
  if (object && _selected.Get() == object)
    ExecuteEvents::Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::UpdateHover(const RaycastResult& hit) {
  const auto chain = Chain(hit.gameObject.Get());
  PointerEventData& d = _pointers[0];
  d.pointerEnter = hit.gameObject;
  const auto old = _hovered;
  _hovered = chain;
  // Both chains run from the innermost object up, so the first shared object ends the walk: its
  // ancestors are taken as shared too. Moving from A to B under a common parent P exits A and
  // enters B, while P hears nothing.
  for (const auto& o : old) {
    if (Contains(chain, o)) break;
    if (SceneObject* obj = o.Get())
      ExecuteEvents::Execute<IPointerExitHandler>(obj, [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
  }
  for (const auto& o : chain) {
    if (Contains(old, o)) break;
    if (SceneObject* obj = o.Get())
      ExecuteEvents::Execute<IPointerEnterHandler>(obj, [&](IPointerEnterHandler& h) { h.OnPointerEnter(d); });
  }
}

void EventSystem::Process() {
  const Vec2 pos = Vec2(Input::MousePosition());
  const Vec2 delta = _hasLastPosition ? pos - _lastPosition : Vec2(0);
  _lastPosition = pos;
  _hasLastPosition = true;
  // The up test keeps the release frame processed when no mouse is present and the button is no
  // longer held.
  const bool any = Input::MousePresent() || Input::GetMouseButton(0) || Input::GetMouseButtonUp(0);
  if (!any) return;
  const auto results = RaycastAll(pos);
  const RaycastResult hit = results.empty() ? RaycastResult{} : results.front();
  UpdateHover(hit);
  for (int b = 0; b < 3; ++b) {
    PointerEventData& d = _pointers[b];
    d.button = static_cast<PointerButton>(b);
    d.position = pos;
    d.delta = delta;
    d.pointerCurrentRaycast = hit;
    d.pointerEnter = hit.gameObject;
    ProcessButton(b, hit, Input::GetMouseButtonDown(b), Input::GetMouseButtonUp(b));
  }
  const Vec2 wheel = Input::MouseScrollDelta();
  if (wheel != Vec2(0) && hit.gameObject) {
    PointerEventData& d = _pointers[0];
    d.scrollDelta = wheel;
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(hit.gameObject.Get(), [&](IScrollHandler& h) { h.OnScroll(d); });
    d.scrollDelta = Vec2(0);
  }
}

// Handles press, drag and release in that order within one call, so a button pressed and released
// in the same frame still gives a down and an up.
void EventSystem::ProcessButton(int button, const RaycastResult& hit, bool pressed, bool released) {
  PointerEventData& d = _pointers[button];
  using namespace ExecuteEvents;
  if (pressed) {
    d.eligibleForClick = true;
    d.dragging = false;
    d.used = false;
    d.delta = Vec2(0);
    d.pressPosition = d.position;
    d.pointerPressRaycast = hit;
    SceneObject* go = hit.gameObject.Get();
    // Pressing anything but the selected element (or nothing) clears the selection.
    if (button == 0 && GetEventHandler<ISelectHandler>(go) != _selected.Get()) SetSelectedGameObject(nullptr);
    SceneObject* target = ExecuteHierarchy<IPointerDownHandler>(go, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // With no down handler, the nearest click handler becomes the pressed object, so a release
    // over it can still click.
    if (!target) target = GetEventHandler<IPointerClickHandler>(go);
    const double now = Time::UnscaledTime();
    if (target && target == d.pointerPress.Get() && now - d.clickTime < 0.3)
      ++d.clickCount;
    else
      d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = Ref<SceneObject>(target);
    d.rawPointerPress = hit.gameObject;
    SceneObject* drag = GetEventHandler<IDragHandler>(go);
    if (!drag) drag = GetEventHandler<IBeginDragHandler>(go);
    d.pointerDrag = Ref<SceneObject>(drag);
    if (drag)
      Execute<IInitializePotentialDragHandler>(
          drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
  }
  // The release frame counts as held, so movement arriving with the release can still start or
  // continue a drag before it ends.
  const bool held = Input::GetMouseButton(button) || pressed || released;
  if (held && d.pointerDrag) {
    // With a threshold of 10, a press at (100, 100) and a pointer at (106, 108) give a length of
    // exactly 10, which starts the drag.
    if (!d.dragging && glm::length(d.position - d.pressPosition) >= static_cast<float>(pixelDragThreshold)) {
      if (SceneObject* target = d.pointerDrag.Get()) {
        d.dragging = true;
        d.eligibleForClick = false;
        Execute<IBeginDragHandler>(target, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
      }
    }
    if (d.dragging && !pressed && d.delta != Vec2(0))
      if (SceneObject* target = d.pointerDrag.Get()) Execute<IDragHandler>(target, [&](IDragHandler& h) { h.OnDrag(d); });
  }
  if (released) {
    if (SceneObject* pressedObject = d.pointerPress.Get())
      Execute<IPointerUpHandler>(pressedObject, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    // A click needs the nearest click handler under the release point to be the pressed object
    // itself, not a parent or child of it.
    SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(hit.gameObject.Get());
    // Resolved again because the up handler may have destroyed the object.
    SceneObject* pressedObject = d.pointerPress.Get();
    if (pressedObject && clickHandler == pressedObject && d.eligibleForClick) {
      Execute<IPointerClickHandler>(pressedObject, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    } else if (d.dragging && hit.gameObject) {
      ExecuteHierarchy<IDropHandler>(hit.gameObject.Get(), [&](IDropHandler& h) { h.OnDrop(d); });
    }
    // End-drag comes after drop and before the references are cleared, so handlers of both can
    // still read pointerDrag.
    if (d.dragging)
      if (SceneObject* target = d.pointerDrag.Get())
        Execute<IEndDragHandler>(target, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.eligibleForClick = false;
    d.dragging = false;
    d.pointerPress.Reset();
    d.rawPointerPress.Reset();
    d.pointerDrag.Reset();
  }
}

}  // namespace Engine
