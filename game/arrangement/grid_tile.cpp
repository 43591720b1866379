/*
 * Maps floor positions to cell records and keeps one shared record per coordinate, so that all who
 * look a cell up see the same IsEmpty flag. Both GetGridInfo overloads check the area and then use
 * GetOrMakeCellInfo, which fills a static map on demand. Awake sets the static grid those lookups
 * need; OnDestroy and ResetClassState drop the grid together with the records.
 */
#include "game/arrangement/grid_tile.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_logger.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(GridTile, "Kavo.Mossbrick.GridTile");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { GridTile::ResetClassState(); }), true);
}

void GridTile::Awake() {
  s_instance = this;
  _grid = Owner()->GetComponent<Engine::Grid>();
  if (!_grid) {
    Engine::Log::Error("GridTile on " + Owner()->Path() + " has no engine Grid: the floor cannot be used.");
    return;
  }
  CheckGridConversion();
}

void GridTile::OnDestroy() {
  // If a newer GridTile has already taken over, the old one must not wipe its grid and records.
  // Ids are not restarted here, so later cells go on counting.
  if (s_instance.Get() == this) {
    s_instance.Reset();
    _grid.Reset();
    _grid_infos.clear();
  }
  KObject::OnDestroy();
}

std::shared_ptr<Data_Cell> GridTile::GetGridInfo(const Engine::Vec3& pos) {
  Engine::Grid* grid = _grid.Get();
  if (!grid) return nullptr;
  // A position that is not a number converts to no cell rather than to an arbitrary one.
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return nullptr;
  const glm::ivec3 c = grid->WorldToCell(pos);
  // Only x and y are checked. The third value is part of the map key, so a grid whose third axis
  // is not flat would give one floor spot several records.
  if (!InArea(c)) return nullptr;
  return GetOrMakeCellInfo(c);
}

std::shared_ptr<Data_Cell> GridTile::GetGridInfo(const glm::ivec3& cell_pos) {
  // The grid converts nothing here; its presence only shows that there is a usable floor.
  if (!_grid || !InArea(cell_pos)) return nullptr;
  return GetOrMakeCellInfo(cell_pos);
}

std::shared_ptr<Data_Cell> GridTile::GetOrMakeCellInfo(const glm::ivec3& cell_pos) {
  auto it = _grid_infos.find(cell_pos);
  if (it != _grid_infos.end()) return it->second;
  // Grid y becomes world z: coordinate (3, 5, 0) gets the position (3, 0, 5).
  auto cell = std::make_shared<Data_Cell>(
      Engine::Vec3(static_cast<float>(cell_pos.x), 0.0f, static_cast<float>(cell_pos.y)), cell_pos);
  _grid_infos.emplace(cell_pos, cell);
  return cell;
}

bool GridTile::MoveOutCellInfo(std::span<const std::shared_ptr<Data_Cell>> cells) {
  if (cells.empty()) return false;
  for (const auto& cell : cells) {
    if (!cell) continue;  // a hole in the run frees nothing rather than crashing the caller
    KLogger::ColorWrite(eLogColor::GREEN, "타일 해지(ID) : {0}", cell->CellID());
    // Only the flag changes. The caller still has its pointers and must drop them, as
    // BathObject::RollBack does.
    cell->IsEmpty = true;
  }
  return true;
}

bool GridTile::CheckGridConversion() {
  Engine::Grid* grid = _grid.Get();
  if (!grid) return false;
  for (int y = 0; y < CELL_HEIGHT_COUNT; ++y) {
    for (int x = 0; x < CELL_WIDTH_COUNT; ++x) {
      const Engine::Vec3 pos(static_cast<float>(x), 0.0f, static_cast<float>(y));
      // The placement position, the same spot raised or lowered, and points a little short of
      // the neighbouring cells must all land in (x, y).
      const Engine::Vec3 probes[] = {pos, pos + Engine::Vec3(0, 1.5f, 0), pos + Engine::Vec3(0, -1.5f, 0),
                                     pos + Engine::Vec3(0.45f, 0, 0.45f), pos + Engine::Vec3(-0.45f, 0, -0.45f)};
      // For cell (3, 5) the last two probes are (3.45, 0, 5.45) and (2.55, 0, 4.55). A grid with
      // its origin at 0 instead of half a cell back would put the latter in (2, 4) and fail.
      for (const auto& p : probes) {
        const glm::ivec3 c = grid->WorldToCell(p);
        if (c.x != x || c.y != y || c.z != 0) {
          Engine::Log::Error("GridTile: the floor grid puts position (" + std::to_string(p.x) + ", " +
                             std::to_string(p.y) + ", " + std::to_string(p.z) + ") in cell (" + std::to_string(c.x) +
                             ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + "), not in (" +
                             std::to_string(x) + ", " + std::to_string(y) + ", 0).");
          return false;
        }
      }
    }
  }
  return true;
}

void GridTile::ResetClassState() {
  s_instance.Reset();
  _grid.Reset();
  _grid_infos.clear();
  // Restarting the ids is sound only because the records were just cleared; kept records would
  // share ids with new ones.
  Data_Cell::ResetIds();
}

}  // namespace Kavo::Mossbrick
