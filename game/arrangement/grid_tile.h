#pragma once
// GridTile: the house's 12 x 12 floor grid. It turns world positions (a tap on the floor, a
// dropped piece of furniture) into cell records through the engine grid on its own object, makes
// each record on its first lookup, and releases runs of cells when placed objects leave them.
//
// The arrangement relies on three properties of the engine grid's conversion, which the scene
// sets up (cell size 1 x 1 on the floor, swizzle XZY, a flat third axis, the grid's origin half a
// cell below and left of the house origin): a cell's placement position (x, 0, y) lies at the
// centre of cell (x, y); the conversion ignores height; one unit along the floor moves into the
// next cell. Awake checks them and reports a scene that breaks them.
#include <array>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/ref.h"
#include "engine/physics/grid.h"
#include "framework/core/k_object.h"
#include "game/arrangement/data_cell.h"

namespace Kavo::Mossbrick {

class GridTile : public KObject {
 public:
  static constexpr std::int32_t CELL_WIDTH_COUNT = 12;
  static constexpr std::int32_t CELL_HEIGHT_COUNT = 12;

  static GridTile* Instance() { return s_instance.Get(); }
  static Engine::Grid* Grid() { return _grid.Get(); }

  // World position -> record; none without a grid or outside the 12 x 12 area.
  static std::shared_ptr<Data_Cell> GetGridInfo(const Engine::Vec3& pos);
  // Grid coordinate -> record, with the same checks.
  static std::shared_ptr<Data_Cell> GetGridInfo(const glm::ivec3& cell_pos);
  // The stored record of exactly this coordinate, made on first use (no range check).
  static std::shared_ptr<Data_Cell> GetOrMakeCellInfo(const glm::ivec3& cell_pos);
  // Frees a run of cells, logging each one; false for an empty run.
  static bool MoveOutCellInfo(std::span<const std::shared_ptr<Data_Cell>> cells);

  // The three properties above, checked on every cell; false (and an error line naming the
  // first bad cell) when the grid breaks one.
  static bool CheckGridConversion();

  static std::size_t CellCount() { return _grid_infos.size(); }
  // Test fixtures: forgets the grid, the records and the id counter.
  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(GridTile, (KObject), (), (), ())

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct CellKeyLess {
    bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      return a.z < b.z;
    }
  };
  static bool InArea(const glm::ivec3& c) {
    return c.x >= 0 && c.x < CELL_WIDTH_COUNT && c.y >= 0 && c.y < CELL_HEIGHT_COUNT;
  }

  static inline Engine::Ref<GridTile> s_instance;
  static inline Engine::Ref<Engine::Grid> _grid;
  static inline std::map<glm::ivec3, std::shared_ptr<Data_Cell>, CellKeyLess> _grid_infos;
};

}  // namespace Kavo::Mossbrick
