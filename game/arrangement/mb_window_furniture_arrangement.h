#pragma once
// MbWindow_FurnitureArrangement: the lobby's sub-window for furnishing the house. A strip of
// slots along the bottom edge, one per piece the child owns and has not put into the house; a
// slot dragged onto a free run of floor cells places its piece and hides, and a piece taken back
// shows its slot again. The house floor stays free above the strip while it is open.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "game/arrangement/mb_list_item_drag_furniture.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_FurnitureArrangement : public SubWindow {
 public:
  static constexpr const char* kSlotTemplate = "04. Prefab/HasFurnitureSlot";

  Engine::Ref<Engine::Transform> SlotRoot;
  std::int32_t childCount = 0;
  Engine::Ref<Engine::Button> SaveButton;
  Engine::Ref<Engine::Button> CancelButton;
  Engine::Ref<Engine::SceneObject> Empty;
  // Slots of owned pieces that are not placed, in the order they became available.
  std::vector<Engine::Ref<MbListItem_DragFurniture>> has_List;
  // Slots whose piece stands in the house.
  std::vector<Engine::Ref<MbListItem_DragFurniture>> bath_List;

  // Pieces handed in from the command line, added to the child's list when the window is
  // first set up (trying the house out without making them first).
  static std::vector<std::string> GivenPieces;

  void Init() override;
  void BathDragFurniture(MbListItem_DragFurniture* drag);
  // The placed pieces as the child's record lists them ({"name", "x", "z", "facing"}), and
  // putting the house and the list back as a record says.
  nlohmann::json PlacedPieces() const;
  void Rebuild(const nlohmann::json& placed);
  void RollBackDragFurniture(MbListItem_DragFurniture* drag);

  BOOST_DESCRIBE_CLASS(MbWindow_FurnitureArrangement, (SubWindow),
                       (SlotRoot, childCount, SaveButton, CancelButton, Empty, has_List, bath_List), (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  static void InstallRecordHooks();
  void MakeSlots(std::size_t from, std::size_t to);
  void ShowEmpty();

  int _saveListener = 0;
  int _cancelListener = 0;
  bool _registered = false;
  bool _initialized = false;
};

}  // namespace Kavo::Mossbrick
