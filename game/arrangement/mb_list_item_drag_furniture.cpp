/*
 * Carries a slot's piece from the start of a drag to its drop. BeginDragAt makes a hidden copy
 * under the class-wide root, DragAt moves it to the cell under the pointer and notes in
 * _is_NotBath whether a drop may count, and EndDragAt either leaves the copy in the house or
 * destroys it. A placed piece is announced through kBathEvent with the slot as its argument. The
 * last floor hit is shared by all slots, while the carried object and the flag belong to the
 * single slot.
 */
#include "game/arrangement/mb_list_item_drag_furniture.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/rect_transform.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_logger.h"
#include "game/arrangement/arrangement_rays.h"
#include "game/arrangement/bath_object.h"
#include "game/arrangement/global_button.h"
#include "game/arrangement/grid_tile.h"
#include "game/server/popup_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(FurnitureArrangementDragRoot, "Kavo.Mossbrick.FurnitureArrangementDragRoot");
MB_REGISTER_TYPE(MbListItem_DragFurniture, "Kavo.Mossbrick.MbListItem_DragFurniture");
MB_METHOD_PARAMS(MbListItem_DragFurniture, Init, "key");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { FurnitureArrangementDragRoot::ResetClassState(); }), true);

// The key is appended as it stands: "Chair_1" gives "01. Texture/Furniture/Chair_1" for the icon
// and "04. Prefab/Furnitures/BathObj/Chair_1" for the placed object.
const std::string kIconFolder = "01. Texture/Furniture/";
const std::string kBathObjFolder = "04. Prefab/Furnitures/BathObj/";

// Shows nothing when there is no popup or it cannot show now. The closing callback looks the popup
// up again instead of keeping the pointer, which may no longer be valid when the callback runs.
void TellChild(const std::string& text) {
  PopupManager* popup = Engine::World::FindObjectOfType<PopupManager>(true);
  if (popup && popup->CanShow()) popup->PopupOpen(false, text, [] {
      if (PopupManager* p = Engine::World::FindObjectOfType<PopupManager>(true)) p->ClosePopup();
    }, nullptr);
}
}  // namespace

void FurnitureArrangementDragRoot::Awake() { _global_tm = GetTransform(); }

void MbListItem_DragFurniture::Init(const std::string& key) {
  // Stored before the icon check, because BeginDragAt needs the key even in a slot without an icon
  // image.
  _key = key;
  Engine::Image* icon = _Icon.Get();
  if (!icon) return;
  icon->SetSprite(ResourceManager::LoadSprite(kIconFolder + key));
  if (auto* rt = dynamic_cast<Engine::RectTransform*>(icon->GetTransform()))
    rt->SetSizeDelta(Engine::Vec2(kIconSize, kIconSize));
}

void MbListItem_DragFurniture::OnBeginDrag(Engine::PointerEventData&) { BeginDragAt(); }
void MbListItem_DragFurniture::OnDrag(Engine::PointerEventData& eventData) { DragAt(eventData.position); }
void MbListItem_DragFurniture::OnEndDrag(Engine::PointerEventData&) { EndDragAt(); }

void MbListItem_DragFurniture::BeginDragAt() {
  if (!IsActiveAndEnabled()) return;
  DropDragObject();  // a drag that never ended
  auto furniture = ResourceManager::LoadSceneObject(kBathObjFolder + _key);
  if (!furniture) {
    Engine::Log::Warning("No placed object for the furniture " + _key);
    TellChild("이 가구는 아직 집에 놓을 수 없어요.");
    return;
  }
  Engine::Transform* root = FurnitureArrangementDragRoot::GlobalTM();
  if (!root) {
    Engine::Log::Warning("No furniture root in the house; " + _key + " cannot be dragged");
    return;
  }
  // Reached only when both the piece and the root exist, so a drag refused above leaves the
  // buttons as they were.
  if (GlobalButton* buttons = GlobalButton::Instance()) buttons->DeActive();
  Engine::SceneObject* obj = Engine::Instantiate(*furniture, root->Owner());
  if (!obj) return;
  // Hidden until the pointer is over the floor.
  obj->SetActive(false);
  _dragObj = obj;
  if (Engine::Image* frame = _SelectFrame.Get()) frame->Owner()->SetActive(true);
}

void MbListItem_DragFurniture::DragAt(const Engine::Vec2& screen) {
  Engine::SceneObject* obj = _dragObj.Get();
  if (!obj) return;
  _hit = ArrangementRays::Cast(screen, "Grid");
  if (_hit) {
    if (auto cell = GridTile::GetGridInfo(_hit->point)) {
      if (!obj->ActiveSelf()) obj->SetActive(true);
      obj->GetTransform()->SetPosition(cell->_pos);
      _is_NotBath = true;
    } else {
      // On the floor but outside the cells, the object is left as it was, at its last cell if it
      // had one, yet a release here destroys it.
      _is_NotBath = false;
    }
  } else {
    if (obj->ActiveSelf()) obj->SetActive(false);
    _is_NotBath = false;
  }
}

void MbListItem_DragFurniture::EndDragAt() {
  if (Engine::Image* frame = _SelectFrame.Get()) frame->Owner()->SetActive(false);
  Engine::SceneObject* obj = _dragObj.Get();
  if (!obj) return;
  // _hit may be left over from an earlier drag. BeginDragAt clears the flag through
  // DropDragObject, so a release with no DragAt in between places nothing.
  if (_is_NotBath && _hit) {
    auto cell = GridTile::GetGridInfo(_hit->point);
    if (cell && !cell->IsEmpty) {
      KLogger::ColorWrite(eLogColor::RED, "오브젝트 배치 불가(ID) : {0}", cell->CellID());
      DropDragObject();
      return;
    }
    if (cell) {
      obj->GetTransform()->SetPosition(cell->_pos);
      BathObject* b = obj->GetComponent<BathObject>();
      if (b && b->IsCheckRange(cell)) {
        b->SetCell();
        b->listItem = this;
        // The slot must let go of the object before the event goes out: the window's handler hides
        // this slot, and OnDisable destroys whatever _dragObj still holds.
        _dragObj.Reset();
        _is_NotBath = false;
        KEventHandler::ExecuteEvent(kBathEvent, this);
        return;
      }
    }
  }
  DropDragObject();
}

void MbListItem_DragFurniture::DropDragObject() {
  if (Engine::SceneObject* obj = _dragObj.Get()) Engine::World::Destroy(obj);
  _dragObj.Reset();
  _is_NotBath = false;
}

void MbListItem_DragFurniture::OnDisable() {
  // The window closing in the middle of a drag: the piece stays in the list, its object goes.
  if (Engine::Image* frame = _SelectFrame.Get()) frame->Owner()->SetActive(false);
  DropDragObject();
  KListItem_base::OnDisable();
}

}  // namespace Kavo::Mossbrick
