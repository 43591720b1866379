/*
 * Moves a content rectangle behind a view by dragging, wheel, fling or a normalized position.
 * These routes all end in MoveContent, which drops locked axes, limits the step to the bounds,
 * converts it to the parent's space and notifies the listeners. Bounds are compared in the view's
 * local space. LateUpdate measures the speed while a drag is on and spends it as a decaying fling
 * afterwards.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/ui/canvas.h"

namespace Engine {

// Callers use the result without a check, so without a viewport the object's own transform has to
// be a RectTransform.
RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.Get()) return v;
  return dynamic_cast<RectTransform*>(GetTransform());
}

Vec4 ScrollRect::ViewBounds() const {
  const Vec4 r = View()->Rect();
  return {r.x, r.y, r.x + r.z, r.y + r.w};
}

Vec4 ScrollRect::ContentBounds() const {
  RectTransform* c = content.Get();
  if (!c) return ViewBounds();
  Vec3 corners[4];
  c->GetWorldCorners(corners);
  // The inverted start values make the first corner set both limits.
  Vec2 lo(1e30f), hi(-1e30f);
  for (auto& p : corners) {
    const Vec2 v = Vec2(View()->InverseTransformPoint(p));
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  // Content smaller than the view stays put at its pivot.
  const Vec4 view = ViewBounds();
  for (int a = 0; a < 2; ++a) {
    const float excess = (view[a + 2] - view[a]) - (hi[a] - lo[a]);
    if (excess > 0) {
      // The missing size is shared out by the pivot: view 100, content 60 and pivot 0.25 leave 40,
      // of which 10 goes below and 30 above. The bounds then match the view's size.
      lo[a] -= excess * c->pivot[a];
      hi[a] += excess * (1 - c->pivot[a]);
    }
  }
  return {lo.x, lo.y, hi.x, hi.y};
}

void ScrollRect::MoveContent(Vec2 delta) {
  RectTransform* c = content.Get();
  if (!c) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  if (movementType != MovementType::Unrestricted) {
    const Vec4 b = ContentBounds();
    const Vec4 v = ViewBounds();
    for (int a = 0; a < 2; ++a) {
      const float lo = b[a] + delta[a], hi = b[a + 2] + delta[a];
      // Neither edge may leave a gap in the view: with view 0..100, content -50..150 and delta 80,
      // the low edge would land on 30, so delta becomes 50.
      if (lo > v[a]) delta[a] -= lo - v[a];
      else if (hi < v[a + 2]) delta[a] += v[a + 2] - hi;
    }
  }
  // A step that the bounds or locked axes cancel completely sends no event.
  if (delta == Vec2(0)) return;
  // From the view's space into the space of the content's parent.
  Transform* parent = c->Parent();
  Vec3 world = View()->TransformVector(Vec3(delta, 0));
  // The w of 0 leaves out the parent's translation, since this is a direction and not a point.
  Vec3 local = parent ? Vec3(glm::inverse(parent->LocalToWorldMatrix()) * Vec4(world, 0)) : world;
  c->anchoredPosition += Vec2(local);
  onValueChanged.Invoke(NormalizedPosition());
}

Vec2 ScrollRect::NormalizedPosition() const {
  const Vec4 b = ContentBounds(), v = ViewBounds();
  Vec2 out(0);
  for (int a = 0; a < 2; ++a) {
    const float range = (b[a + 2] - b[a]) - (v[a + 2] - v[a]);
    // With view 0..100 and content -50..250 the range is 200 and the result 50/200 = 0.25. Content
    // that does not overflow reports 0.
    out[a] = range > 0.001f ? std::clamp((v[a] - b[a]) / range, 0.0f, 1.0f) : 0.0f;
  }
  return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 n) {
  const Vec4 b = ContentBounds(), v = ViewBounds();
  Vec2 delta(0);
  for (int a = 0; a < 2; ++a) {
    const float range = (b[a + 2] - b[a]) - (v[a + 2] - v[a]);
    if (range <= 0) continue;
    // The inverse of NormalizedPosition: 0.25 of a range of 200 puts the content's low edge 50
    // below the view's.
    const float wantedMin = v[a] - std::clamp(n[a], 0.0f, 1.0f) * range;
    delta[a] = wantedMin - b[a];
  }
  MoveContent(delta);
}

bool ScrollRect::ViewPoint(Vec2 screen, Vec2& out) const {
  const Canvas* canvas = nullptr;
  // The search stops at the nearest object upwards that has an enabled canvas.
  for (SceneObject* o = Owner(); o && !canvas; o = o->Parent())
    for (Canvas* c : o->GetComponents<Canvas>())
      if (c->Enabled()) canvas = c;
  View()->ContainsScreenPoint(screen, canvas ? canvas->EventCamera() : nullptr, &out);
  return true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { _velocity = Vec2(0); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !content) return;
  _dragging = true;
  ViewPoint(e.position, _pointerStart);
  _contentStart = content->anchoredPosition;
  _lastContent = content->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!_dragging || !content) return;
  Vec2 p;
  ViewPoint(e.position, p);
  // Measured from the start of the drag rather than the last event, so content held at a bound
  // moves again only once the pointer has come back to where it grabbed it.
  const Vec2 wanted = _contentStart + (p - _pointerStart);
  MoveContent(wanted - content->anchoredPosition);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  _dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  Vec2 d = e.scrollDelta;
  if (!vertical && horizontal && d.x == 0) d.x = -d.y;
  // One wheel step moves the content by 30 units; turning the wheel towards the user (negative
  // steps) lifts the content to show what lies below.
  MoveContent(Vec2(d.x, -d.y) * 30.0f * scrollSensitivity);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  const float dt = Time::UnscaledDeltaTime();
  if (dt <= 0) return;
  if (_dragging) {
    // Track the speed of the drag for the fling.
    const Vec2 v = (c->anchoredPosition - _lastContent) / dt;
    // Blends towards the newest speed to even out jitter: at dt 0.02 it closes a fifth of the gap.
    // The cap at 1 prevents overshoot on long frames.
    _velocity = _velocity + (v - _velocity) * std::min(1.0f, dt * 10);
  } else if (inertia && glm::length(_velocity) > 1) {
    const Vec2 before = c->anchoredPosition;
    MoveContent(_velocity * dt);
    const Vec2 moved = c->anchoredPosition - before;
    for (int a = 0; a < 2; ++a)
      if (std::abs(moved[a]) < std::abs(_velocity[a] * dt) * 0.5f) _velocity[a] = 0;  // hit a bound
    // Raising to dt makes the decay independent of the frame rate: at 0.135 a speed of 1000 is
    // down to 135 after one second.
    _velocity *= std::pow(decelerationRate, dt);
  } else {
    _velocity = Vec2(0);
  }
  // Stored in each measured frame, so the next difference covers a single frame.
  _lastContent = c->anchoredPosition;
}

}  // namespace Engine
