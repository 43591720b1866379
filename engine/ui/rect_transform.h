#pragma once
// The placement of an interface element: a rectangle inside its parent's rectangle given by
// anchors (fractions of the parent), a pivot, an anchored position (the pivot relative to the
// anchors) and a size delta. The local position is derived from these on every read, so world
// positions are always current; on a screen-space overlay canvas the world position of an element
// is its screen position in pixels.
#include <boost/describe.hpp>

#include "engine/core/transform.h"
#include "engine/math/math.h"

namespace Engine {

class Camera;

class RectTransform : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  Vec2 AnchoredPosition() const { return anchoredPosition; }
  void SetAnchoredPosition(Vec2 p) { anchoredPosition = p; }
  Vec2 SizeDelta() const { return sizeDelta; }
  void SetSizeDelta(Vec2 s) { sizeDelta = s; }

  // The rectangle in local space: x, y (lower-left corner relative to the pivot), width, height.
  Vec4 Rect() const;
  Vec2 Size() const { const Vec4 r = Rect(); return {r.z, r.w}; }
  Vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  Vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (Vec2(1) - pivot); }
  void SetOffsetMin(Vec2 value);
  void SetOffsetMax(Vec2 value);
  // Sets the width or height without moving the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors to one parent edge with an inset from it and a size along that axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  Vec3 LocalPosition() const override;
  void SetLocalPosition(const Vec3& p) override;

  // World corners: lower left, upper left, upper right, lower right.
  void GetWorldCorners(Vec3 out[4]) const;
  void GetLocalCorners(Vec3 out[4]) const;
  // The screen rectangle covered (bounding box of the corners seen through `camera`, or taken as
  // screen pixels directly when `camera` is null, as for overlay canvases): x, y, w, h.
  Vec4 ScreenRect(const Camera* camera = nullptr) const;
  // Whether a screen point falls inside the rectangle (for a null camera the world plane is the
  // screen); also gives the point in local coordinates.
  bool ContainsScreenPoint(Vec2 screen, const Camera* camera = nullptr, Vec2* local = nullptr) const;

  // Set by a root canvas: the rectangle is the screen (scaled), whatever the fields say.
  void SetDriven(bool driven, Vec2 size = Vec2(0), Vec3 position = Vec3(0), float scale = 1);
  bool IsDriven() const { return _driven; }

  // The parent's rectangle, or an empty one at the origin when the parent is no rect transform.
  Vec4 ParentRect() const;

 private:
  Vec2 AnchorReference() const;
  bool _driven = false;
  Vec2 _drivenSize{0};
  Vec3 _drivenPosition{0};
};
BOOST_DESCRIBE_STRUCT(RectTransform, (Transform), (anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta))

}  // namespace Engine
