/*
 * Clips a ray against a box by narrowing one entry-to-exit interval over the three axes, and finds
 * the box around a transformed box by sending its eight corners through the matrix.
 */
#include "engine/physics/bounds.h"

#include <cmath>
#include <limits>

namespace Engine {

std::optional<float> Bounds::IntersectRay(const Ray& ray) const {
  const Vec3 lo = Min(), hi = Max();
  float tmin = -std::numeric_limits<float>::infinity();
  float tmax = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    const float o = ray.origin[a], d = ray.direction[a];
    if (std::abs(d) < 1e-12f) {
      if (o < lo[a] || o > hi[a]) return std::nullopt;
      continue;
    }
    float t1 = (lo[a] - o) / d, t2 = (hi[a] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return std::nullopt;
  }
  if (tmax < 0) return std::nullopt;
  return std::max(tmin, 0.0f);
}

Bounds TransformBounds(const Mat4& m, const Vec3& c, const Vec3& size) {
  const Vec3 e = size * 0.5f;
  Bounds b;
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = c + Vec3((i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z);
    const Vec3 w = Vec3(m * Vec4(corner, 1));
    // The first corner has to replace the default box: that one is a point at the origin, and
    // growing it would pull (0, 0, 0) into every result.
    if (first) {
      b = Bounds(w, Vec3(0));
      first = false;
    } else {
      b.Encapsulate(w);
    }
  }
  return b;
}

}  // namespace Engine
