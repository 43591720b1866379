/*
 * Numbers floor cells as they are made and picks the free neighbour closest to a target, looking
 * candidates up through GridTile.
 */
#include "game/arrangement/data_cell.h"

#include <limits>

#include "game/arrangement/grid_tile.h"

namespace Kavo::Mossbrick {

// Ids follow the order in which records are made, not the place on the grid.
Data_Cell::Data_Cell(const Engine::Vec3& pos, const glm::ivec3& cell_pos)
    : _pos(pos), _cell_pos(cell_pos), _cellID(s_cell_uid++) {}

std::shared_ptr<Data_Cell> Data_Cell::GetNearNeighborCell(const Engine::Vec3& targetPos) const {
  static const Engine::Vec3 kOffsets[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
  std::shared_ptr<Data_Cell> best;
  float bestDistance = std::numeric_limits<float>::max();
  for (const auto& offset : kOffsets) {
    auto candidate = GridTile::GetGridInfo(_pos + offset);
    if (!candidate || !candidate->IsEmpty) continue;
    const Engine::Vec3 d = candidate->_pos - targetPos;
    // The squared distance gives the same order as the distance itself, without a square root.
    const float distance = glm::dot(d, d);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = std::move(candidate);
    }
  }
  return best;
}

}  // namespace Kavo::Mossbrick
