#pragma once
// A grid of cells laid out from its object's transform: cell size, gap between cells, and an
// axis swizzle that says which world axes the cell axes run along (XZY puts cell (x, y) on the
// floor at world (x, 0, y)). Converts world positions to cells and back.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

using Vec3Int = glm::ivec3;

enum class GridSwizzle { XYZ, XZY, YXZ, YZX, ZXY, ZYX };
BOOST_DESCRIBE_ENUM(GridSwizzle, XYZ, XZY, YXZ, YZX, ZXY, ZYX)

class Grid : public Component {
 public:
  // An axis of size 0 (with no gap) is flat: every position lies in cell 0 along it.
  Vec3 cellSize{1, 1, 0};
  Vec3 cellGap{0};
  GridSwizzle cellSwizzle = GridSwizzle::XYZ;

  // The cell holding a world position. A position on the border between two cells belongs to
  // the higher one, and one within a hair (1e-4 of a cell) below a border counts as on it, so a
  // cell's own corner read back through the transform always lands in that cell.
  Vec3Int WorldToCell(const Vec3& world) const;
  Vec3Int LocalToCell(const Vec3& local) const;
  // The world position of a cell's lowest corner.
  Vec3 CellToWorld(const Vec3Int& cell) const;
  Vec3 CellToLocal(const Vec3Int& cell) const;
  Vec3 GetCellCenterWorld(const Vec3Int& cell) const;
  Vec3 GetCellCenterLocal(const Vec3Int& cell) const;

  static Vec3 Swizzle(GridSwizzle swizzle, const Vec3& v);
  static Vec3 InverseSwizzle(GridSwizzle swizzle, const Vec3& v);

  BOOST_DESCRIBE_CLASS(Grid, (), (cellSize, cellGap, cellSwizzle), (), ())
};

}  // namespace Engine
