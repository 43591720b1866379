#pragma once
// Automatic layout: horizontal, vertical and grid groups that place and size their children,
// layout elements that state a child's sizes, and content size fitters that size an element to
// its content. The interface lays out every frame before it is drawn or hit; code that reads
// sizes right after changing the content asks for an immediate rebuild.
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Engine {

struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
};
BOOST_DESCRIBE_STRUCT(RectOffset, (), (left, right, top, bottom))

// A child's own statement of its sizes; -1 leaves a size to the child's content.
class LayoutElement : public Behaviour {
 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};
BOOST_DESCRIBE_STRUCT(LayoutElement, (Behaviour),
                      (ignoreLayout, minWidth, minHeight, preferredWidth, preferredHeight, flexibleWidth, flexibleHeight))

class LayoutGroup : public Behaviour {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Sizes of the group from its children, valid after a rebuild's calculation pass (axis 0 is
  // horizontal, 1 vertical).
  float MinSize(int axis) const { return _min[axis]; }
  float PreferredSize(int axis) const { return _preferred[axis]; }
  float FlexibleSize(int axis) const { return _flexible[axis]; }

  virtual void CalculateLayout(int axis) = 0;
  virtual void SetLayout(int axis) = 0;

 protected:
  std::vector<RectTransform*> LayoutChildren() const;
  RectTransform* Rect() const { return dynamic_cast<RectTransform*>(GetTransform()); }
  float StartOffset(int axis, float requiredWithoutPadding) const;
  // Places a child along one axis from the parent's left or top edge.
  static void SetChildAlongAxis(RectTransform* child, int axis, float position, float size);
  float _min[2]{0, 0};
  float _preferred[2]{0, 0};
  float _flexible[2]{0, 0};
};
BOOST_DESCRIBE_STRUCT(LayoutGroup, (Behaviour), (padding, childAlignment))

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;

 protected:
  void Calc(int axis, bool isVertical);
  void Set(int axis, bool isVertical);
};
BOOST_DESCRIBE_STRUCT(HorizontalOrVerticalLayoutGroup, (LayoutGroup),
                      (spacing, childForceExpandWidth, childForceExpandHeight, childControlWidth, childControlHeight))

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayout(int axis) override { Calc(axis, false); }
  void SetLayout(int axis) override { Set(axis, false); }
};
BOOST_DESCRIBE_STRUCT(HorizontalLayoutGroup, (HorizontalOrVerticalLayoutGroup), ())

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayout(int axis) override { Calc(axis, true); }
  void SetLayout(int axis) override { Set(axis, true); }
};
BOOST_DESCRIBE_STRUCT(VerticalLayoutGroup, (HorizontalOrVerticalLayoutGroup), ())

BOOST_DEFINE_ENUM_CLASS(GridCorner, UpperLeft, UpperRight, LowerLeft, LowerRight)
BOOST_DEFINE_ENUM_CLASS(GridAxis, Horizontal, Vertical)
BOOST_DEFINE_ENUM_CLASS(GridConstraint, Flexible, FixedColumnCount, FixedRowCount)

class GridLayoutGroup : public LayoutGroup {
 public:
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  GridCorner startCorner = GridCorner::UpperLeft;
  GridAxis startAxis = GridAxis::Horizontal;
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;

  void CalculateLayout(int axis) override;
  void SetLayout(int axis) override;
};
BOOST_DESCRIBE_STRUCT(GridLayoutGroup, (LayoutGroup), (cellSize, spacing, startCorner, startAxis, constraint, constraintCount))

BOOST_DEFINE_ENUM_CLASS(FitMode, Unconstrained, MinSize, PreferredSize)

class ContentSizeFitter : public Behaviour {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};
BOOST_DESCRIBE_STRUCT(ContentSizeFitter, (Behaviour), (horizontalFit, verticalFit))

// Sizes of any element along an axis, as layout groups and fitters see it.
struct LayoutSizes {
  float min = 0;
  float preferred = 0;
  float flexible = 0;
};
LayoutSizes GetLayoutSizes(RectTransform* rect, int axis);

class LayoutRebuilder {
 public:
  // Lays out the tree under `rect` now: sizes are calculated bottom-up and applied top-down, the
  // horizontal axis first (texts wrap to their new widths before heights are taken).
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // Every layout root of the loaded scenes; the interface calls this before drawing and raycasts.
  static void RebuildAll();
};

}  // namespace Engine
