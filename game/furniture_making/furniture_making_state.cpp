// World::Reset returns the furniture-making class-wide state (the chosen row, the free outlines,
// the play-ground root, the block being dragged) to the start, so tests never leak into each other.
#include "engine/core/world.h"
#include "game/furniture_making/dot_line_block.h"
#include "game/furniture_making/drag_block.h"
#include "game/furniture_making/mb_list_item_furniture.h"
#include "game/furniture_making/mb_window_furniture_making.h"

namespace Kavo::Mossbrick {
namespace {

struct FurnitureMakingReset : Engine::EngineService {
  FurnitureMakingReset() { Engine::World::AddService(this); }
  void Reset() override {
    MbListItem_Furniture::Reset();
    DotLine_Block::Reset();
    MbListItem_DragBlock::Reset();
    FurnitureMakingPlayGroundRoot::_global_tm.Reset();
  }
} s_furnitureMakingReset;

}  // namespace
}  // namespace Kavo::Mossbrick
