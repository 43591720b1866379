/*
 * Moves slots between two lists as furniture goes into the house and comes back. Init wires the
 * buttons and makes slots for the owned pieces; OnEnable adds slots for pieces gained since and
 * listens for the placed and taken-back events until OnDisable. childCount remembers how far the
 * owned list has been worked through, so only its new tail gets slots. Both event handlers change
 * the lists through Take, which keeps a slot from being in both.
 */
#include "game/arrangement/mb_window_furniture_arrangement.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_framework_state.h"
#include "game/arrangement/bath_object.h"
#include "game/arrangement/global_button.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/lobby_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_FurnitureArrangement, "Kavo.Mossbrick.MbWindow_FurnitureArrangement");
MB_METHOD_PARAMS(MbWindow_FurnitureArrangement, BathDragFurniture, "drag");
MB_METHOD_PARAMS(MbWindow_FurnitureArrangement, RollBackDragFurniture, "drag");

std::vector<std::string> MbWindow_FurnitureArrangement::GivenPieces;

namespace {
using SlotList = std::vector<Engine::Ref<MbListItem_DragFurniture>>;

// Matches by pointer and keeps the order of the remaining slots. False means the slot was not in
// the list, which the callers take as a reason to ignore the event.
bool Take(SlotList& list, MbListItem_DragFurniture* drag) {
  auto it = std::find_if(list.begin(), list.end(), [drag](const auto& r) { return r.Get() == drag; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

void MbWindow_FurnitureArrangement::Init() {
  if (Engine::Button* save = SaveButton.Get()) {
    // Init can run more than once; with the old listener left in place, one click would play the
    // sound and save twice. Zero stands for no listener added yet.
    if (_saveListener) save->onClick.RemoveListener(_saveListener);
    _saveListener = save->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      MbRecordKeeper::Save("the arrangement saved", true);
    });
  }
  if (Engine::Button* cancel = CancelButton.Get()) {
    if (_cancelListener) cancel->onClick.RemoveListener(_cancelListener);
    _cancelListener = cancel->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::None);
    });
  }
  auto& pieces = MbNetDataCenter::User->Furnitures;
  if (!GivenPieces.empty()) {
    pieces.insert(pieces.end(), GivenPieces.begin(), GivenPieces.end());
    // Emptied once handed over, or the next Init would add the same pieces to the child's list
    // again.
    GivenPieces.clear();
  }
  // Leaving here keeps childCount as it was, so a later OnEnable still sees the difference and
  // tries again. _initialized is not set either, so the next Init to get past this point counts as
  // the first.
  if (!ResourceManager::LoadSceneObject(kSlotTemplate)) return;
  // Init runs again when a lobby is made again: slots already made stay.
  const std::size_t from = static_cast<std::size_t>(std::max(childCount, 0));
  childCount = static_cast<std::int32_t>(pieces.size());
  // With childCount at 3 and five pieces, slots are made for indices 3 and 4. With fewer pieces
  // than before, the start lies past the end and none are made.
  MakeSlots(from, pieces.size());
  // Read before the flag is set, so that only the first completed Init rebuilds from the record;
  // later ones leave the house as it stands.
  const bool first = !_initialized;
  _initialized = true;
  InstallRecordHooks();
  // A record loaded before the lobby was first made puts its pieces back now.
  if (first && !MbRecordKeeper::LastPlaced().empty()) Rebuild(MbRecordKeeper::LastPlaced());
}

void MbWindow_FurnitureArrangement::MakeSlots(std::size_t from, std::size_t to) {
  Engine::Transform* root = SlotRoot.Get();
  if (!root) return;
  const auto& pieces = MbNetDataCenter::User->Furnitures;
  for (std::size_t i = from; i < to && i < pieces.size(); ++i) {
    Engine::SceneObject* slot = ResourceManager::CreateSceneObject(kSlotTemplate, root);
    if (!slot) continue;
    auto* item = slot->GetComponent<MbListItem_DragFurniture>();
    if (!item) continue;
    has_List.emplace_back(item);
    item->Init(pieces[i]);
    slot->SetActive(true);
  }
}

void MbWindow_FurnitureArrangement::OnEnable() {
  SubWindow::OnEnable();
  const auto n = static_cast<std::int32_t>(MbNetDataCenter::User->Furnitures.size());
  if (n != childCount) {
    if (!ResourceManager::LoadSceneObject(kSlotTemplate)) return;
    // The list only grows; a shorter one (another child's record) makes no slots.
    if (n > childCount) MakeSlots(static_cast<std::size_t>(childCount), static_cast<std::size_t>(n));
    childCount = n;
  }
  ShowEmpty();
  // The flag keeps registration and removal paired, so each handler is registered once however
  // often the window is enabled.
  if (!_registered) {
    KEventHandler::RegisterEvent(MbListItem_DragFurniture::kBathEvent, this,
                                 &MbWindow_FurnitureArrangement::BathDragFurniture);
    KEventHandler::RegisterEvent(BathObject::kRollBackEvent, this, &MbWindow_FurnitureArrangement::RollBackDragFurniture);
    _registered = true;
  }
}

void MbWindow_FurnitureArrangement::OnDisable() {
  if (_registered) {
    KEventHandler::UnregisterEvent(MbListItem_DragFurniture::kBathEvent, this,
                                   &MbWindow_FurnitureArrangement::BathDragFurniture);
    KEventHandler::UnregisterEvent(BathObject::kRollBackEvent, this,
                                   &MbWindow_FurnitureArrangement::RollBackDragFurniture);
    _registered = false;
  }
  // The turn and take-back buttons belong to the open window.
  if (GlobalButton* buttons = GlobalButton::Instance()) buttons->DeActive();
  SubWindow::OnDisable();
}

void MbWindow_FurnitureArrangement::ShowEmpty() {
  if (Engine::SceneObject* empty = Empty.Get()) empty->SetActive(has_List.empty());
}

void MbWindow_FurnitureArrangement::BathDragFurniture(MbListItem_DragFurniture* drag) {
  // Only a slot that is available can be placed; anything else would list a piece twice.
  if (!drag || !Take(has_List, drag)) return;
  // The slot is hidden, not destroyed: the placed piece refers to it through listItem, and
  // RollBackDragFurniture shows the same slot again.
  bath_List.emplace_back(drag);
  ShowEmpty();
  drag->Owner()->SetActive(false);
}

void MbWindow_FurnitureArrangement::RollBackDragFurniture(MbListItem_DragFurniture* drag) {
  // A repeated event finds the slot gone from bath_List and changes nothing. A returning slot
  // joins the end of has_List, not its old place: from A, B, C, placing A and taking it back gives
  // B, C, A.
  if (!drag || !Take(bath_List, drag)) return;
  has_List.emplace_back(drag);
  ShowEmpty();
  drag->Owner()->SetActive(true);
}

}  // namespace Kavo::Mossbrick
