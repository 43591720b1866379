#pragma once
// Data_Cell: one cell of the house's 12 x 12 floor grid: its id, the position where objects are
// put on it, the grid coordinate it is stored under, and whether a placed object holds it.
#include <cstdint>
#include <memory>

#include "engine/math/math.h"
#include "game/server/mb_net_data.h"

namespace Kavo::Mossbrick {

class Data_Cell {
 public:
  Data_Cell(const Engine::Vec3& pos, const glm::ivec3& cell_pos);

  std::int32_t CellID() const { return _cellID; }
  int Line() const { return _cell_pos.y; }
  int CellIndex() const { return _cell_pos.x; }

  // The free cell beside this one that lies nearest to `targetPos` (the walking character), or
  // none. The four candidates are offsets of (-1, +1), (+1, +1), (+1, -1), (-1, -1) applied to
  // the world x and height of this cell's position, tried in that order; ties keep the earlier.
  std::shared_ptr<Data_Cell> GetNearNeighborCell(const Engine::Vec3& targetPos) const;

  Engine::Vec3 _pos{0};
  glm::ivec3 _cell_pos{0};
  std::int32_t _cell_flag = 0;
  bool IsEmpty = true;
  eBlockType _type = eBlockType::Block0;

  // Test fixtures only: ids start again from 0.
  static void ResetIds() { s_cell_uid = 0; }

 private:
  std::int32_t _cellID;
  static inline std::int32_t s_cell_uid = 0;
};

}  // namespace Kavo::Mossbrick
