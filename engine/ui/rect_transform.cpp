/*
 * Derives an element's rectangle and position on demand from its anchors, pivot, anchored position
 * and size delta. Sizes resolve recursively through the parents, up to a driven rectangle, whose
 * size is given, or a parent that is no rect transform. The setters work back from a wanted result
 * to those fields, and the corner and hit tests build on Rect and the world placement.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <limits>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"

namespace Engine {

Vec4 RectTransform::ParentRect() const {
  if (auto* p = dynamic_cast<const RectTransform*>(Parent())) return p->Rect();
  return Vec4(0);
}

Vec4 RectTransform::Rect() const {
  Vec2 size;
  if (_driven) {
    size = _drivenSize;
  } else {
    const Vec4 pr = ParentRect();
    // The anchors' span takes its share of the parent and sizeDelta is added: parent width 800,
    // anchors 0 to 1 and sizeDelta -20 give 780.
    size = Vec2(pr.z, pr.w) * (anchorMax - anchorMin) + sizeDelta;
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::AnchorReference() const {
  const Vec4 pr = ParentRect();
  const Vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return Vec2(pr.x, pr.y) + Vec2(pr.z, pr.w) * anchor;
}

Vec3 RectTransform::LocalPosition() const {
  if (_driven) return _drivenPosition;
  return Vec3(AnchorReference() + anchoredPosition, _localPosition.z);
}

void RectTransform::SetLocalPosition(const Vec3& p) {
  if (_driven) return;
  // The inverse of LocalPosition: x and y are kept in anchoredPosition, and only z in
  // _localPosition.
  anchoredPosition = Vec2(p) - AnchorReference();
  _localPosition.z = p.z;
}

void RectTransform::SetOffsetMin(Vec2 value) {
  const Vec2 offset = value - OffsetMin();
  sizeDelta -= offset;
  anchoredPosition += offset * (Vec2(1) - pivot);
}

void RectTransform::SetOffsetMax(Vec2 value) {
  const Vec2 offset = value - OffsetMax();
  sizeDelta += offset;
  anchoredPosition += offset * pivot;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  const Vec4 pr = ParentRect();
  const float parentSize = i == 0 ? pr.z : pr.w;
  sizeDelta[i] = size - parentSize * (anchorMax[i] - anchorMin[i]);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  const bool end = edge == Edge::Top || edge == Edge::Right;
  const float anchorValue = end ? 1.0f : 0.0f;
  anchorMin[axis] = anchorValue;
  anchorMax[axis] = anchorValue;
  sizeDelta[axis] = size;
  // With inset 10, size 100 and pivot 0.5, the top edge gives -10 - 50 = -60 and the left edge 10
  // + 50 = 60.
  anchoredPosition[axis] = end ? -inset - size * (1 - pivot[axis]) : inset + size * pivot[axis];
}

void RectTransform::GetLocalCorners(Vec3 out[4]) const {
  const Vec4 r = Rect();
  out[0] = {r.x, r.y, 0};
  out[1] = {r.x, r.y + r.w, 0};
  out[2] = {r.x + r.z, r.y + r.w, 0};
  out[3] = {r.x + r.z, r.y, 0};
}

void RectTransform::GetWorldCorners(Vec3 out[4]) const {
  GetLocalCorners(out);
  const Mat4 m = LocalToWorldMatrix();
  for (int i = 0; i < 4; ++i) out[i] = Vec3(m * Vec4(out[i], 1));
}

Vec4 RectTransform::ScreenRect(const Camera* camera) const {
  Vec3 c[4];
  GetWorldCorners(c);
  // Starts inside out so that the first corner sets both bounds; min() would not do for `hi`,
  // being the smallest positive float.
  Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (auto& p : c) {
    const Vec2 s = camera ? Vec2(camera->WorldToScreenPoint(p)) : Vec2(p);
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::ContainsScreenPoint(Vec2 screen, const Camera* camera, Vec2* localOut) const {
  Vec3 local;
  if (!camera) {
    // Overlay: the world plane is the screen; undo the placement directly.
    local = InverseTransformPoint(Vec3(screen, Position().z));
  } else {
    const Ray ray = camera->ScreenPointToRay(screen);
    const Plane plane(Rotation() * Vec3(0, 0, -1), Position());
    const auto d = plane.Raycast(ray);
    if (!d) {
      // Tries the same plane with its normal reversed before the point counts as a miss.
      const Plane back(Rotation() * Vec3(0, 0, 1), Position());
      const auto d2 = back.Raycast(ray);
      if (!d2) return false;
      local = InverseTransformPoint(ray.GetPoint(*d2));
    } else {
      local = InverseTransformPoint(ray.GetPoint(*d));
    }
  }
  // Written before the bounds test, so the caller gets the point even when it lies outside the
  // rectangle.
  if (localOut) *localOut = Vec2(local);
  const Vec4 r = Rect();
  return local.x >= r.x && local.x <= r.x + r.z && local.y >= r.y && local.y <= r.y + r.w;
}

void RectTransform::SetDriven(bool driven, Vec2 size, Vec3 position, float scale) {
  _driven = driven;
  _drivenSize = size;
  _drivenPosition = position;
  // Ending the driven state leaves the scale and rotation as they were last set.
  if (driven) {
    _localScale = Vec3(scale, scale, scale);
    _localRotation = Quat(1, 0, 0, 0);
  }
}

}  // namespace Engine
