/*
 * Converts between positions and integer cells by way of the grid's local space. World positions
 * pass through the object's transform, or count as local when there is none. The swizzle then
 * reorders the axes, and each is divided by its pitch, the cell size plus the gap. The way back
 * multiplies by the same pitch, while cell centres add half the size without the gap.
 */
#include "engine/physics/grid.h"

#include <cmath>

#include "engine/core/transform.h"

namespace Engine {

namespace {
// Index of the world axis each cell axis runs along.
Vec3Int Order(GridSwizzle s) {
  switch (s) {
    case GridSwizzle::XYZ: return {0, 1, 2};
    case GridSwizzle::XZY: return {0, 2, 1};
    case GridSwizzle::YXZ: return {1, 0, 2};
    case GridSwizzle::YZX: return {1, 2, 0};
    case GridSwizzle::ZXY: return {2, 0, 1};
    case GridSwizzle::ZYX: return {2, 1, 0};
  }
  return {0, 1, 2};
}
constexpr float kBorderTolerance = 1e-4f;
}  // namespace

Vec3 Grid::Swizzle(GridSwizzle swizzle, const Vec3& v) {
  const Vec3Int o = Order(swizzle);
  Vec3 out(0);
  // For XZY the order is (0, 2, 1), so (3, 5, 0) becomes (3, 0, 5); InverseSwizzle reads through
  // the same order to undo it.
  for (int i = 0; i < 3; ++i) out[o[i]] = v[i];
  return out;
}

Vec3 Grid::InverseSwizzle(GridSwizzle swizzle, const Vec3& v) {
  const Vec3Int o = Order(swizzle);
  return {v[o[0]], v[o[1]], v[o[2]]};
}

Vec3Int Grid::LocalToCell(const Vec3& local) const {
  const Vec3 c = InverseSwizzle(cellSwizzle, local);
  Vec3Int cell(0);
  for (int i = 0; i < 3; ++i) {
    const float pitch = cellSize[i] + cellGap[i];
    if (pitch <= 0) continue;
    // Floor rather than a plain cast, which would round towards zero and put -0.5 in cell 0
    // instead of -1.
    cell[i] = static_cast<int>(std::floor(c[i] / pitch + kBorderTolerance));
  }
  return cell;
}

Vec3Int Grid::WorldToCell(const Vec3& world) const {
  const Transform* t = GetTransform();
  return LocalToCell(t ? t->InverseTransformPoint(world) : world);
}

Vec3 Grid::CellToLocal(const Vec3Int& cell) const {
  const Vec3 pitch = cellSize + cellGap;
  return Swizzle(cellSwizzle, Vec3(cell) * pitch);
}

Vec3 Grid::CellToWorld(const Vec3Int& cell) const {
  const Transform* t = GetTransform();
  const Vec3 local = CellToLocal(cell);
  return t ? t->TransformPoint(local) : local;
}

Vec3 Grid::GetCellCenterLocal(const Vec3Int& cell) const {
  return CellToLocal(cell) + Swizzle(cellSwizzle, cellSize * 0.5f);
}

Vec3 Grid::GetCellCenterWorld(const Vec3Int& cell) const {
  const Transform* t = GetTransform();
  const Vec3 local = GetCellCenterLocal(cell);
  return t ? t->TransformPoint(local) : local;
}

MB_REGISTER_ENUM(GridSwizzle, "Engine.GridSwizzle");
MB_REGISTER_TYPE(Grid, "Engine.Grid");

}  // namespace Engine
