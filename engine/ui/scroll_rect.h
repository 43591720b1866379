#pragma once
// A scroll view: content larger than its viewport, dragged or wheeled within bounds, with
// inertia after a fling. The viewport clips its content (give it a RectMask2D).
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_event.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(MovementType, Unrestricted, Elastic, Clamped)

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // empty: the scroll view's own rectangle
  bool horizontal = true;
  bool vertical = true;
  // Elastic views stop at their bounds like clamped ones.
  MovementType movementType = MovementType::Elastic;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;
  UiEvent<Vec2> onValueChanged;

  // 0-1 per axis: (0, 0) shows the lower-left end of the content, (0, 1) the top.
  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  Vec2 Velocity() const { return _velocity; }
  void StopMovement() { _velocity = Vec2(0); }

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;

 protected:
  void LateUpdate() override;

 private:
  RectTransform* View() const;
  // Content and view bounds (min x, min y, max x, max y) in the view's local space.
  Vec4 ContentBounds() const;
  Vec4 ViewBounds() const;
  // Moves the content by a delta in view space, kept within bounds unless unrestricted.
  void MoveContent(Vec2 viewDelta);
  bool ViewPoint(Vec2 screen, Vec2& out) const;

  bool _dragging = false;
  Vec2 _pointerStart{0};
  Vec2 _contentStart{0};
  Vec2 _velocity{0};
  Vec2 _lastContent{0};
};
BOOST_DESCRIBE_STRUCT(ScrollRect, (Behaviour),
                      (content, viewport, horizontal, vertical, movementType, inertia, decelerationRate, scrollSensitivity,
                       onValueChanged))

}  // namespace Engine
