/*
 * Computes sizes and positions for elements governed by layout groups and content size fitters.
 * For each axis a calculation pass works up from the leaves and stores each group's minimum,
 * preferred and flexible totals; a setting pass then works down, fitting elements and placing
 * children from those totals. The horizontal axis is finished before the vertical one starts,
 * because heights may depend on widths. GetLayoutSizes is the shared view of one element, merging
 * its group, graphics and layout elements.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/graphic.h"

namespace Engine {

namespace {

// The first live component of type T on `o` that `pick` takes, without listing them: the
// interface lays out every group twice a frame.
template <class T, class F>
T* FirstOf(const SceneObject* o, F&& pick) {
  for (const auto& c : o->Components())
    if (!c->IsDestroyed())
      if (T* t = ComponentCast<T>(c.get()); t && pick(t)) return t;
  return nullptr;
}

bool Ignored(RectTransform* rt) {
  return FirstOf<LayoutElement>(rt->Owner(), [](LayoutElement* e) { return e->Enabled() && e->ignoreLayout; }) !=
         nullptr;
}

LayoutGroup* GroupOf(SceneObject* o) {
  return FirstOf<LayoutGroup>(o, [](LayoutGroup* g) { return g->Enabled(); });
}

ContentSizeFitter* FitterOf(SceneObject* o) {
  return FirstOf<ContentSizeFitter>(o, [](ContentSizeFitter* f) { return f->Enabled(); });
}

// Children come before the element's own group, whose totals read those that nested groups have
// just stored. An inactive branch is skipped and keeps its old totals.
void CalcPass(RectTransform* rt, int axis) {
  SceneObject* o = rt->Owner();
  if (!o->ActiveInHierarchy()) return;
  for (const auto& child : o->Children())
    if (auto* crt = dynamic_cast<RectTransform*>(child->GetTransform())) CalcPass(crt, axis);
  if (LayoutGroup* g = GroupOf(o)) g->CalculateLayout(axis);
}

// The fitter goes first because the group divides up the rectangle's current size; the children go
// last because their own groups need the sizes given to them here.
void SetPass(RectTransform* rt, int axis) {
  SceneObject* o = rt->Owner();
  if (!o->ActiveInHierarchy()) return;
  if (ContentSizeFitter* f = FitterOf(o)) {
    const FitMode mode = axis == 0 ? f->horizontalFit : f->verticalFit;
    if (mode != FitMode::Unconstrained) {
      const LayoutSizes s = GetLayoutSizes(rt, axis);
      rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), mode == FitMode::MinSize ? s.min : s.preferred);
    }
  }
  if (LayoutGroup* g = GroupOf(o)) g->SetLayout(axis);
  for (const auto& child : o->Children())
    if (auto* crt = dynamic_cast<RectTransform*>(child->GetTransform())) SetPass(crt, axis);
}

}  // namespace

// Gathers sizes in rising priority: the group's totals, then graphics, which can only raise the
// preferred size, then layout elements, which replace it. A text wanting 80 beside an element
// preferring 50 gives 50. The callbacks return false so that FirstOf visits each component instead
// of stopping at the first.
LayoutSizes GetLayoutSizes(RectTransform* rt, int axis) {
  LayoutSizes s;
  SceneObject* o = rt->Owner();
  if (LayoutGroup* g = GroupOf(o)) {
    s.min = g->MinSize(axis);
    s.preferred = g->PreferredSize(axis);
    s.flexible = g->FlexibleSize(axis);
  }
  FirstOf<Graphic>(o, [&](Graphic* gr) {
    if (!gr->Enabled()) return false;
    const float p = axis == 0 ? gr->PreferredWidth() : gr->PreferredHeight();
    if (p >= 0) s.preferred = std::max(s.preferred, p);
    return false;
  });
  FirstOf<LayoutElement>(o, [&](LayoutElement* e) {
    if (!e->Enabled()) return false;
    const float mn = axis == 0 ? e->minWidth : e->minHeight;
    const float pr = axis == 0 ? e->preferredWidth : e->preferredHeight;
    const float fl = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
    if (mn >= 0) s.min = mn;
    if (pr >= 0) s.preferred = pr;
    if (fl >= 0) s.flexible = fl;
    return false;
  });
  // Keeps the preferred size at or above the minimum, as the clamp in Set requires: a minimum of
  // 120 over a preferred 80 gives 120.
  s.preferred = std::max(s.preferred, s.min);
  return s;
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
  std::vector<RectTransform*> out;
  for (const auto& child : Owner()->Children()) {
    if (!child->ActiveInHierarchy()) continue;
    auto* rt = dynamic_cast<RectTransform*>(child->GetTransform());
    if (rt && !Ignored(rt)) out.push_back(rt);
  }
  return out;
}

float LayoutGroup::StartOffset(int axis, float required) const {
  const float requiredSpace = required + (axis == 0 ? padding.Horizontal() : padding.Vertical());
  const float available = Rect()->Rect()[2 + axis];
  const float surplus = available - requiredSpace;
  const int a = static_cast<int>(childAlignment);
  const float alignment = axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
  return (axis == 0 ? padding.left : padding.top) + surplus * alignment;
}

// Rewrites the child's anchors on this axis to the left or top edge, so vertical positions count
// downwards from the top.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float position, float size) {
  child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, position, size);
}

void HorizontalOrVerticalLayoutGroup::Calc(int axis, bool isVertical) {
  const float pad = axis == 0 ? padding.Horizontal() : padding.Vertical();
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  // True when `axis` runs across the stacking direction: axis 1 of a horizontal group, or axis 0
  // of a vertical one.
  const bool alongOther = isVertical ^ (axis == 1);
  float totalMin = pad, totalPref = pad, totalFlex = 0;
  const auto children = LayoutChildren();
  for (RectTransform* c : children) {
    LayoutSizes s;
    if (control) {
      s = GetLayoutSizes(c, axis);
    } else {
      s.min = s.preferred = c->Size()[axis];
    }
    if (expand) s.flexible = std::max(s.flexible, 1.0f);
    if (alongOther) {
      // Across the stack the largest child decides the total; along it the children add up.
      totalMin = std::max(s.min + pad, totalMin);
      totalPref = std::max(s.preferred + pad, totalPref);
      totalFlex = std::max(s.flexible, totalFlex);
    } else {
      totalMin += s.min + spacing;
      totalPref += s.preferred + spacing;
      totalFlex += s.flexible;
    }
  }
  // Each child added a spacing, but the last has no gap after it: three of 50 with spacing 10 make
  // 180, then 170. Without children only the padding remains.
  if (!alongOther && !children.empty()) {
    totalMin -= spacing;
    totalPref -= spacing;
  }
  _min[axis] = totalMin;
  _preferred[axis] = std::max(totalPref, totalMin);
  _flexible[axis] = totalFlex;
}

void HorizontalOrVerticalLayoutGroup::Set(int axis, bool isVertical) {
  const float size = Rect()->Rect()[2 + axis];
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  const bool alongOther = isVertical ^ (axis == 1);
  const float pad = axis == 0 ? padding.Horizontal() : padding.Vertical();
  const auto children = LayoutChildren();
  auto sizesOf = [&](RectTransform* c) {
    LayoutSizes s;
    if (control) {
      s = GetLayoutSizes(c, axis);
    } else {
      s.min = s.preferred = c->Size()[axis];
    }
    if (expand) s.flexible = std::max(s.flexible, 1.0f);
    return s;
  };
  if (alongOther) {
    const float inner = size - pad;
    for (RectTransform* c : children) {
      const LayoutSizes s = sizesOf(c);
      // A flexible child fills the inner size and another stops at its preferred size, neither
      // going below its minimum: inner 200, minimum 50 and preferred 120 give 120, or 200 if
      // flexible.
      const float requiredSpace = std::clamp(inner, s.min, s.flexible > 0 ? std::max(inner, s.min) : s.preferred);
      const float childSize = control ? requiredSpace : c->Size()[axis];
      SetChildAlongAxis(c, axis, StartOffset(axis, childSize), childSize);
    }
    return;
  }
  float pos = axis == 0 ? padding.left : padding.top;
  const float totalMin = _min[axis], totalPref = _preferred[axis], totalFlex = _flexible[axis];
  float itemFlexibleMultiplier = 0;
  // Space beyond the preferred total is shared by flexible weight: size 300, preferred 200 and a
  // total weight of 2 give 50 per unit.
  if (size > totalPref && totalFlex > 0) itemFlexibleMultiplier = (size - totalPref) / totalFlex;
  float minMaxLerp = 0;
  // Short of the preferred total, children grow together from minimum to preferred: size 150
  // between 100 and 200 gives 0.5, so a child of 20 to 60 gets 40. Equal totals would divide by
  // zero.
  if (totalMin != totalPref) minMaxLerp = std::clamp((size - totalMin) / (totalPref - totalMin), 0.0f, 1.0f);
  // With no flexible child the row is aligned as one block. StartOffset adds the padding itself,
  // so it is taken out here.
  if (totalFlex == 0) pos = StartOffset(axis, totalPref - pad);
  for (RectTransform* c : children) {
    const LayoutSizes s = sizesOf(c);
    float childSize = s.min + (s.preferred - s.min) * minMaxLerp + s.flexible * itemFlexibleMultiplier;
    if (!control) childSize = c->Size()[axis];
    SetChildAlongAxis(c, axis, pos, childSize);
    pos += childSize + spacing;
  }
}

void GridLayoutGroup::CalculateLayout(int axis) {
  const int n = static_cast<int>(LayoutChildren().size());
  if (axis == 0) {
    int minColumns = 1, preferredColumns = 1;
    if (constraint == GridConstraint::FixedColumnCount) {
      minColumns = preferredColumns = std::max(1, constraintCount);
    } else if (constraint == GridConstraint::FixedRowCount) {
      // Rounds up: 5 children in 2 rows need (5 + 2 - 1) / 2 = 3 columns.
      minColumns = preferredColumns = std::max(1, (n + std::max(1, constraintCount) - 1) / std::max(1, constraintCount));
    } else {
      // Prefers a nearly square grid, 3 columns for 5 children, while the minimum stays at one
      // column.
      preferredColumns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    }
    _min[0] = padding.Horizontal() + (cellSize.x + spacing.x) * minColumns - spacing.x;
    _preferred[0] = padding.Horizontal() + (cellSize.x + spacing.x) * preferredColumns - spacing.x;
    _flexible[0] = 0;
  } else {
    int rows = 1;
    if (constraint == GridConstraint::FixedColumnCount) {
      rows = (n + std::max(1, constraintCount) - 1) / std::max(1, constraintCount);
    } else if (constraint == GridConstraint::FixedRowCount) {
      rows = std::max(1, constraintCount);
    } else {
      const float width = Rect()->Rect().z;
      // Reads the width applied by the horizontal setting pass, so axis 0 must be done first.
      // Columns have one gap fewer than their count, hence the added spacing: width 320, cells of
      // 100 and gaps of 10 give 330 / 110 = 3. The 0.001 keeps rounding from losing a column that
      // just fits.
      const int columns = std::max(1, static_cast<int>(std::floor((width - padding.Horizontal() + spacing.x + 0.001f) /
                                                                   (cellSize.x + spacing.x))));
      rows = (n + columns - 1) / columns;
    }
    rows = std::max(rows, n > 0 ? 1 : 0);
    _min[1] = _preferred[1] = padding.Vertical() + (cellSize.y + spacing.y) * rows - (rows > 0 ? spacing.y : 0);
    _flexible[1] = 0;
  }
}

void GridLayoutGroup::SetLayout(int axis) {
  const auto children = LayoutChildren();
  const int n = static_cast<int>(children.size());
  // The clamps below use `n` as an upper bound over a lower bound of 1, so it must not be zero.
  if (n == 0) return;
  const Vec4 r = Rect()->Rect();
  int cellsX, cellsY;
  if (constraint == GridConstraint::FixedColumnCount) {
    cellsX = std::max(1, constraintCount);
    cellsY = (n + cellsX - 1) / cellsX;
  } else if (constraint == GridConstraint::FixedRowCount) {
    cellsY = std::max(1, constraintCount);
    cellsX = (n + cellsY - 1) / cellsY;
  } else {
    cellsX = std::max(1, static_cast<int>(std::floor((r.z - padding.Horizontal() + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
    cellsY = std::max(1, static_cast<int>(std::floor((r.w - padding.Vertical() + spacing.y + 0.001f) / (cellSize.y + spacing.y))));
  }
  // The corners number 0 to 3, so the remainder tells left from right and the quotient upper from
  // lower.
  const int cornerX = static_cast<int>(startCorner) % 2;
  const int cornerY = static_cast<int>(startCorner) / 2;
  int actualX, actualY;
  // The count along the start axis is capped at the number of children, so 2 children in a grid 5
  // wide are aligned as 2 columns. The other count grows until all fit, even past the rectangle.
  if (startAxis == GridAxis::Horizontal) {
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp((n + cellsX - 1) / cellsX, 1, cellsY > 0 ? std::max(cellsY, (n + cellsX - 1) / cellsX) : 1);
  } else {
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp((n + cellsY - 1) / cellsY, 1, std::max(cellsX, (n + cellsY - 1) / cellsY));
  }
  const Vec2 required(actualX * cellSize.x + (actualX - 1) * spacing.x, actualY * cellSize.y + (actualY - 1) * spacing.y);
  const Vec2 start(StartOffset(0, required.x), StartOffset(1, required.y));
  for (int i = 0; i < n; ++i) {
    int px, py;
    if (startAxis == GridAxis::Horizontal) {
      px = i % actualX;
      py = i / actualX;
    } else {
      px = i / actualY;
      py = i % actualY;
    }
    // Mirrors the index for a right-hand start: of 3 columns, column 0 becomes 2.
    if (cornerX == 1) px = actualX - 1 - px;
    if (cornerY == 1) py = actualY - 1 - py;
    if (axis == 0)
      SetChildAlongAxis(children[i], 0, start.x + (cellSize.x + spacing.x) * px, cellSize.x);
    else
      SetChildAlongAxis(children[i], 1, start.y + (cellSize.y + spacing.y) * py, cellSize.y);
  }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect) return;
  for (int axis = 0; axis < 2; ++axis) {
    CalcPass(rect, axis);
    SetPass(rect, axis);
  }
}

void LayoutRebuilder::RebuildAll() {
  // The roots follow from the hierarchy and the groups' and fitters' enabled flags alone, so
  // they are worked out again only after the hierarchy changed. A copy is laid out: a layout
  // callback may rebuild again meanwhile.
  static std::uint64_t version = 0;
  static std::vector<RectTransform*> kept;
  if (version != World::StructureVersion()) {
    std::vector<RectTransform*> roots;
    auto consider = [&](Component* c) {
      auto* rt = dynamic_cast<RectTransform*>(c->GetTransform());
      if (!rt) return;
      // The topmost controlled element of a chain of layout groups and fitters is its root.
      RectTransform* root = rt;
      for (SceneObject* p = rt->Owner()->Parent(); p; p = p->Parent()) {
        // The climb ends at the first ancestor with neither an enabled group nor an enabled
        // fitter. A controlled ancestor without a rect transform is passed over but does not end
        // it.
        if (!GroupOf(p) && !FitterOf(p)) break;
        if (auto* prt = dynamic_cast<RectTransform*>(p->GetTransform())) root = prt;
      }
      // Several groups can share a root; listing it once keeps its tree from being laid out again
      // for each of them.
      if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    };
    for (LayoutGroup* g : World::ObjectsOfType<LayoutGroup>()) consider(g);
    for (ContentSizeFitter* f : World::ObjectsOfType<ContentSizeFitter>()) consider(f);
    kept = std::move(roots);
    version = World::StructureVersion();
  }
  if (kept.empty()) return;
  const std::vector<RectTransform*> roots = kept;
  for (RectTransform* r : roots) ForceRebuildLayoutImmediate(r);
}

}  // namespace Engine
