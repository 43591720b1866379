#pragma once
// The blocks of the making board. A block button (MbListItem_DragBlock, one per block kind)
// shows how many blocks of its kind are left while the board is open; dragging from it creates a
// block (Drag_Block) that follows the pointer and, on release, either flies into a free outline
// of its kind or shakes, fades and goes away, giving the block back. The counts are the board's
// own until the piece is made: only "SetRealBlockCount" writes them into the child's record.
#include <string>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/ui/k_window_base.h"
#include "game/server/mb_net_data.h"

namespace Kavo::Mossbrick {

class Drag_Block : public Engine::Behaviour {
 public:
  static constexpr float kEquipSeconds = 0.5f;
  static constexpr float kShakeSeconds = 0.5f;
  static constexpr float kFadeOutSeconds = 1.0f;

  // The block picture whose opacity the animations change.
  Engine::Ref<Engine::Image> _image;

  // Flies to `tm`'s place and turn and becomes fully opaque, all over half a second.
  void Equip(Engine::Transform* tm);
  // Shakes about z (punch of 45 degrees, 10 vibrations), then fades out over a second and
  // destroys itself.
  void Wrong();
  void DestroyObject();
  // True once Equip or Wrong has been called: the block is no longer the pointer's.
  bool IsReleased() const { return _released; }

  BOOST_DESCRIBE_CLASS(Drag_Block, (), (_image, Equip, Wrong, DestroyObject), (), ())

 private:
  Engine::Tween _sequence;
  bool _released = false;
};

class MbListItem_DragBlock : public KListItem_base,
                             public Engine::IBeginDragHandler,
                             public Engine::IDragHandler,
                             public Engine::IEndDragHandler {
 public:
  static constexpr const char* kTemplatePrefix = "04. Prefab/Drag";

  eBlockType _type = eBlockType::Block0;
  Engine::Ref<Engine::Text> _count;
  Engine::Ref<Drag_Block> _obj_drag;
  // Blocks of this kind left while the board is open (the child's count minus those taken).
  int TempCount = 0;

  void OnBeginDrag(Engine::PointerEventData& eventData) override;
  void OnDrag(Engine::PointerEventData& eventData) override;
  void OnEndDrag(Engine::PointerEventData& eventData) override;
  // Handler of "SetRealBlockCount": the child's count of this kind becomes TempCount.
  void SetRealBlockCount();

  // The button whose block is being dragged, if any: one block follows the pointer at a time.
  static MbListItem_DragBlock* Dragging() { return s_dragging.Get(); }
  static void Reset() { s_dragging.Reset(); }

  BOOST_DESCRIBE_CLASS(MbListItem_DragBlock, (KListItem_base), (_type, _count, TempCount, SetRealBlockCount), (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowCount();
  // Drops the block in progress without fitting it, giving its block back.
  void AbandonDrag();

  bool _registered = false;
  static Engine::Ref<MbListItem_DragBlock> s_dragging;
};

}  // namespace Kavo::Mossbrick
