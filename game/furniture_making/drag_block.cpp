#include "game/furniture_making/drag_block.h"

#include <boost/describe/enum_from_string.hpp>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/ui_tweens.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "game/furniture_making/dot_line_block.h"
#include "game/furniture_making/furniture_making_events.h"
#include "game/furniture_making/mb_window_furniture_making.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(Drag_Block, "Kavo.Mossbrick.Drag_Block");
MB_REGISTER_TYPE(MbListItem_DragBlock, "Kavo.Mossbrick.MbListItem_DragBlock");

Engine::Ref<MbListItem_DragBlock> MbListItem_DragBlock::s_dragging;

// ---- the dragged block ----------------------------------------------------------------------

void Drag_Block::Equip(Engine::Transform* tm) {
  if (!tm) return;
  _released = true;
  _sequence.Kill();
  Engine::Transform* self = GetTransform();
  auto sequence = Engine::Tween::NewSequence();
  sequence.Append(Engine::DOMove(self, tm->Position(), kEquipSeconds));
  sequence.Join(Engine::DORotate(self, tm->EulerAngles(), kEquipSeconds));
  if (Engine::Image* image = _image.Get()) sequence.Join(Engine::DOFade(image, 1, kEquipSeconds));
  sequence.SetTarget(Owner());
  _sequence = sequence;
}

void Drag_Block::Wrong() {
  _released = true;
  _sequence.Kill();
  auto sequence = Engine::Tween::NewSequence();
  sequence.Append(Engine::DOPunchRotation(GetTransform(), Engine::Vec3(0, 0, 45), kShakeSeconds, 10, 1));
  Engine::Image* image = _image.Get();
  if (image) {
    sequence.Join(Engine::DOFade(image, 1, kShakeSeconds));
    sequence.Append(Engine::DOFade(image, 0, kFadeOutSeconds));
  } else {
    sequence.AppendInterval(kFadeOutSeconds);
  }
  Engine::Ref<Drag_Block> self(this);
  sequence.OnComplete([self] {
    if (Drag_Block* b = self.Get()) b->DestroyObject();
  });
  sequence.SetTarget(Owner());
  _sequence = sequence;
}

void Drag_Block::DestroyObject() { Engine::World::Destroy(Owner()); }

// ---- the block button -----------------------------------------------------------------------

void MbListItem_DragBlock::Awake() {
  // The button's name is the block kind; it also names the block's template.
  if (!boost::describe::enum_from_string(Owner()->Name().c_str(), _type) || !IsCountedBlock(_type))
    throw std::invalid_argument("a block button must be named Block0..Block3, not '" + Owner()->Name() + "'");
  if (!_count) {
    Engine::Text* label = Owner()->GetComponent<Engine::Text>();
    if (!label) label = Owner()->GetComponentInChildren<Engine::Text>(true);
    _count = Engine::Ref<Engine::Text>(label);
  }
}

void MbListItem_DragBlock::OnEnable() {
  TempCount = MbNetDataCenter::User ? MbNetDataCenter::User->GetBlockCount(_type) : 0;
  ShowCount();
  if (!_registered) {
    KEventHandler::RegisterEvent(FurnitureMakingEvents::SetRealBlockCount, this, &MbListItem_DragBlock::SetRealBlockCount);
    _registered = true;
  }
}

void MbListItem_DragBlock::OnDisable() {
  if (_registered) {
    KEventHandler::UnregisterEvent(FurnitureMakingEvents::SetRealBlockCount, this,
                                   &MbListItem_DragBlock::SetRealBlockCount);
    _registered = false;
  }
  // The board closed under the finger: the block in the air goes with it (the board's counts are
  // discarded anyway).
  AbandonDrag();
  KListItem_base::OnDisable();
}

void MbListItem_DragBlock::ShowCount() {
  if (Engine::Text* label = _count.Get()) label->SetText(fmt::format("X {0}", TempCount));
}

void MbListItem_DragBlock::SetRealBlockCount() {
  if (MbNetDataCenter::User) MbNetDataCenter::User->BlockCounts[_type] = TempCount;
}

void MbListItem_DragBlock::OnBeginDrag(Engine::PointerEventData& eventData) {
  // One block follows the pointer at a time; a drag that starts while another is in progress
  // (a second finger, another button) takes nothing.
  if (_obj_drag || s_dragging) return;
  Engine::Transform* root = FurnitureMakingPlayGroundRoot::_global_tm.Get();
  if (!root) {
    Engine::Log::Warning("MbListItem_DragBlock: there is no play-ground root to put the block under");
    return;
  }
  const std::string path = kTemplatePrefix + Owner()->Name();
  Engine::SceneObject* instance = ResourceManager::CreateSceneObject(path, root);
  if (!instance) return;  // the cache has logged the missing template
  Drag_Block* block = instance->GetComponent<Drag_Block>();
  if (!block) {
    // Without its component the instance could never be fitted or animated away: remove it now
    // and take no block, so nothing is given back later that was never taken.
    Engine::Log::Error("MbListItem_DragBlock: the template " + path + " has no Drag_Block");
    Engine::World::DestroyImmediate(instance);
    return;
  }
  _obj_drag = Engine::Ref<Drag_Block>(block);
  s_dragging = Engine::Ref<MbListItem_DragBlock>(this);
  TempCount -= 1;
  ShowCount();
  OnDrag(eventData);
}

void MbListItem_DragBlock::OnDrag(Engine::PointerEventData& eventData) {
  Drag_Block* block = _obj_drag.Get();
  if (!block || block->IsReleased()) return;
  Engine::Transform* t = block->GetTransform();
  t->SetPosition(Engine::Vec3(eventData.position.x, eventData.position.y, t->Position().z));
}

void MbListItem_DragBlock::OnEndDrag(Engine::PointerEventData& eventData) {
  // Only the drag that took a block may fit or give one back.
  if (s_dragging.Get() != this) return;
  s_dragging.Reset();
  Drag_Block* block = _obj_drag.Get();
  _obj_drag.Reset();
  if (!block) {
    // The block went away under the finger (its board was cleared): give its block back.
    TempCount += 1;
    ShowCount();
    return;
  }
  const Engine::Vec3 p(eventData.position.x, eventData.position.y, 0);
  // A count below zero means the block was taken with none left: it may not be fitted.
  if (TempCount >= 0 && DotLine_Block::CheckToZone(p, _type) && DotLine_Block::Equip(block)) {
    ShellHooks::PlayEffect("BlockO");
    return;
  }
  ShellHooks::PlayEffect("BlockX");
  TempCount += 1;
  ShowCount();
  block->Wrong();
}

void MbListItem_DragBlock::AbandonDrag() {
  if (s_dragging.Get() == this) s_dragging.Reset();
  Drag_Block* block = _obj_drag.Get();
  _obj_drag.Reset();
  if (!block) return;
  TempCount += 1;
  ShowCount();
  block->DestroyObject();
}

}  // namespace Kavo::Mossbrick
