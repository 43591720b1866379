#pragma once
// MbListItem_DragFurniture: one slot of the arrangement window, a piece of furniture the child
// owns and has not put into the house. Dragging its icon brings the piece's 3D object along over
// the floor from cell to cell; letting go over a free run of cells places it there.
// FurnitureArrangementDragRoot marks the object in the house under which those pieces stand.
#include <optional>
#include <string>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/image.h"
#include "framework/ui/k_window_base.h"

namespace Kavo::Mossbrick {

class FurnitureArrangementDragRoot : public KObject {
 public:
  static Engine::Transform* GlobalTM() { return _global_tm.Get(); }
  static void ResetClassState() { _global_tm.Reset(); }

  BOOST_DESCRIBE_CLASS(FurnitureArrangementDragRoot, (KObject), (), (), ())

 protected:
  void Awake() override;

 private:
  static inline Engine::Ref<Engine::Transform> _global_tm;
};

class MbListItem_DragFurniture : public KListItem_base,
                                 public Engine::IBeginDragHandler,
                                 public Engine::IDragHandler,
                                 public Engine::IEndDragHandler {
 public:
  static constexpr const char* kBathEvent = "BathDragFurniture";
  static constexpr float kIconSize = 212.0f;

  std::string _key;
  Engine::Ref<Engine::Image> _Icon;
  Engine::Ref<Engine::Image> _SelectFrame;
  Engine::Ref<Engine::SceneObject> _dragObj;
  bool _is_NotBath = false;

  // The furniture name ("Chair_1"): the icon and the placed object are found by it.
  void Init(const std::string& key);

  void OnBeginDrag(Engine::PointerEventData& eventData) override;
  void OnDrag(Engine::PointerEventData& eventData) override;
  void OnEndDrag(Engine::PointerEventData& eventData) override;

  // The drag steps for a pointer at a screen position (the notifications call them).
  void BeginDragAt();
  void DragAt(const Engine::Vec2& screen);
  void EndDragAt();
  // Places this slot's piece with its first cell on (x, z) turned `facing` quarter steps, as a
  // drop there would; false (and nothing placed) when it cannot stand there.
  bool PlaceAt(int x, int z, int facing);

  static const std::optional<Engine::RaycastHit>& LastHit() { return _hit; }

  BOOST_DESCRIBE_CLASS(MbListItem_DragFurniture, (KListItem_base), (_key, _Icon, _SelectFrame, _dragObj, _is_NotBath),
                       (), ())

 protected:
  void OnDisable() override;

 private:
  void DropDragObject();
  static inline std::optional<Engine::RaycastHit> _hit;
};

}  // namespace Kavo::Mossbrick
