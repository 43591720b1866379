// The arrangement's part in keeping the child's things: which pieces stand where (for the
// record), and putting them back where a record says, as if the child had placed them.
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "framework/assets/resource_manager.h"
#include "game/arrangement/bath_object.h"
#include "game/arrangement/grid_tile.h"
#include "game/arrangement/mb_list_item_drag_furniture.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"

namespace Kavo::Mossbrick {

namespace {

using nlohmann::json;

const std::string kBathObjFolder = "04. Prefab/Furnitures/BathObj/";

int FacingOf(Engine::Transform* tm) {
  const int yaw = static_cast<int>(std::lround(tm->EulerAngles().y)) % 360;
  return ((yaw + 45) / 90) % 4;
}

// The window whose slots and placed pieces the record follows (there is one, in the lobby).
MbWindow_FurnitureArrangement* Window() { return Engine::World::FindObjectOfType<MbWindow_FurnitureArrangement>(true); }

}  // namespace

bool MbListItem_DragFurniture::PlaceAt(int x, int z, int facing) {
  auto furniture = ResourceManager::LoadSceneObject(kBathObjFolder + _key);
  Engine::Transform* root = FurnitureArrangementDragRoot::GlobalTM();
  // The lobby sets its windows up while it is first made, possibly before the house's furniture
  // root has woken; it is found by type then.
  if (!root)
    if (auto* r = Engine::World::FindObjectOfType<FurnitureArrangementDragRoot>(true)) root = r->GetTransform();
  auto cell = GridTile::GetGridInfo(glm::ivec3(x, z, 0));
  if (!furniture || !root || !cell || !cell->IsEmpty) return false;
  Engine::SceneObject* obj = Engine::Instantiate(*furniture, root->Owner());
  if (!obj) return false;
  obj->GetTransform()->SetPosition(cell->_pos);
  for (int i = 0; i < (facing % 4 + 4) % 4; ++i) BathObject::QuarterTurn(obj->GetTransform());
  BathObject* b = obj->GetComponent<BathObject>();
  if (!b || !b->IsCheckRange(cell)) {
    Engine::World::DestroyImmediate(obj);
    return false;
  }
  b->SetCell();
  b->listItem = this;
  return true;
}

json MbWindow_FurnitureArrangement::PlacedPieces() const {
  json placed = json::array();
  for (const auto& slot : bath_List) {
    MbListItem_DragFurniture* item = slot.Get();
    if (!item) continue;
    // Inactive ones too: the house is hidden while the child is at the entrance or in a quiz,
    // and a save then (at quit, say) must still find every piece standing in it.
    for (BathObject* b : Engine::World::FindObjectsOfType<BathObject>(true)) {
      if (b->listItem.Get() != item || !b->IsRegistered() || b->IsRolledBack()) continue;
      const glm::ivec3 c = b->_cells[0]->_cell_pos;
      placed.push_back({{"name", item->_key}, {"x", c.x}, {"z", c.y}, {"facing", FacingOf(b->GetTransform())}});
      break;
    }
  }
  return placed;
}

void MbWindow_FurnitureArrangement::Rebuild(const json& placed) {
  // Everything back into the list first: pieces of another child or another device go.
  for (BathObject* b : Engine::World::FindObjectsOfType<BathObject>(true)) {
    b->BeginMove();
    Engine::World::DestroyImmediate(b->Owner());
  }
  for (auto* list : {&has_List, &bath_List}) {
    for (auto& slot : *list)
      if (MbListItem_DragFurniture* item = slot.Get()) Engine::World::DestroyImmediate(item->Owner());
    list->clear();
  }
  childCount = 0;
  if (!ResourceManager::LoadSceneObject(kSlotTemplate)) return;
  const auto n = MbNetDataCenter::User ? MbNetDataCenter::User->Furnitures.size() : 0;
  MakeSlots(0, n);
  childCount = static_cast<std::int32_t>(n);
  for (const json& p : placed) {
    const std::string name = p.value("name", std::string());
    MbListItem_DragFurniture* free = nullptr;
    for (auto& slot : has_List)
      if (slot && slot->_key == name) {
        free = slot.Get();
        break;
      }
    const int x = p.value("x", -1), z = p.value("z", -1), facing = p.value("facing", 0);
    if (!free || !free->PlaceAt(x, z, facing)) {
      // A piece the child does not own, a cell off the floor or taken: it stays in the list.
      Engine::Log::Warning("The record places " + name + " on (" + std::to_string(x) + ", " + std::to_string(z) +
                           "), which is not possible here; it stays in the list.");
      continue;
    }
    BathDragFurniture(free);
  }
  ShowEmpty();
}

void MbWindow_FurnitureArrangement::InstallRecordHooks() {
  MbRecordKeeper::SetPlacementHooks(
      [] {
        MbWindow_FurnitureArrangement* w = Window();
        return w && w->_initialized ? w->PlacedPieces() : json();
      },
      [](const json& placed) {
        // Before the window is set up the keeper holds them, and the window asks when it is.
        MbWindow_FurnitureArrangement* w = Window();
        if (w && w->_initialized) w->Rebuild(placed);
      });
}

}  // namespace Kavo::Mossbrick
