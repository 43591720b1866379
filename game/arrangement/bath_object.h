#pragma once
// BathObject: a piece of furniture standing in the house. It holds a straight run of floor cells
// that starts under its own position and runs along its right direction, and keeps the cells'
// occupancy exact while it is moved, turned in quarter steps into the first free facing, or taken
// back to the child's list of owned furniture.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "framework/core/k_object.h"
#include "game/arrangement/data_cell.h"

namespace Kavo::Mossbrick {

class MbListItem_DragFurniture;

class BathObject : public KObject {
 public:
  static constexpr const char* kRollBackEvent = "RollBackDragFurniture";

  // The owned-furniture slot this object was dragged from; set when it is first placed.
  Engine::Ref<MbListItem_DragFurniture> listItem;
  // Number of cells the object covers along its right direction (set by the template).
  std::int32_t cell_count = 1;
  bool _is_move = false;
  Engine::Vec3 _orl_pos{0};
  // The cells held: element 0 under the object, element i at i cells along its right. Entries
  // are empty while the object is being moved.
  std::vector<std::shared_ptr<Data_Cell>> _cells;

  // Registers the object on the cells of its present position and facing.
  virtual void SetCell();
  // Whether the object could stand with its first cell on `cell` in its present facing.
  virtual bool IsCheckRange(const std::shared_ptr<Data_Cell>& cell);
  // Frees every held cell and empties the entries (nothing when already moving).
  void BeginMove();
  // Shows the rotate and roll-back buttons at the object.
  void OnClick_Object();

  // True while the object holds its run (not moving, not rolled back).
  bool IsRegistered() const { return !_cells.empty() && _cells[0] != nullptr; }
  bool IsRolledBack() const { return _rolled_back; }

  // The button actions, public for the buttons' callbacks and tests.
  void Rot();
  void RollBack();

  // One quarter turn about the vertical axis: 0 -> 90 -> 180 -> 270 -> 0.
  static void QuarterTurn(Engine::Transform* tm);

  BOOST_DESCRIBE_CLASS(BathObject, (KObject), (listItem, cell_count, _is_move, _orl_pos, SetCell, OnClick_Object), (),
                       ())

 protected:
  void Awake() override;

 private:
  bool _rolled_back = false;
};

}  // namespace Kavo::Mossbrick
