#pragma once
// An axis-aligned box in world space: the bounds of colliders and renderers.
#include <optional>

#include "engine/math/math.h"
#include "engine/math/ray.h"

namespace Engine {

struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};  // half the size

  Bounds() = default;
  Bounds(const Vec3& c, const Vec3& size) : center(c), extents(size * 0.5f) {}
  static Bounds FromMinMax(const Vec3& min, const Vec3& max) { return Bounds((min + max) * 0.5f, max - min); }

  Vec3 Size() const { return extents * 2.0f; }
  Vec3 Min() const { return center - extents; }
  Vec3 Max() const { return center + extents; }
  void SetMinMax(const Vec3& min, const Vec3& max) { *this = FromMinMax(min, max); }

  // Grows to take in a point or another box.
  void Encapsulate(const Vec3& point) { SetMinMax(glm::min(Min(), point), glm::max(Max(), point)); }
  void Encapsulate(const Bounds& b) { SetMinMax(glm::min(Min(), b.Min()), glm::max(Max(), b.Max())); }
  void Expand(float amount) { extents += Vec3(amount * 0.5f); }

  bool Contains(const Vec3& p) const {
    const Vec3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
  }
  bool Intersects(const Bounds& b) const {
    const Vec3 lo = Min(), hi = Max(), blo = b.Min(), bhi = b.Max();
    return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z && hi.z >= blo.z;
  }
  Vec3 ClosestPoint(const Vec3& p) const { return glm::clamp(p, Min(), Max()); }

  // Distance along the ray to where it enters the box; 0 when it starts inside.
  std::optional<float> IntersectRay(const Ray& ray) const;

  friend bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
};

// The world bounds of a box given in an object's local space (corners through `localToWorld`).
Bounds TransformBounds(const Mat4& localToWorld, const Vec3& localCenter, const Vec3& localSize);

}  // namespace Engine
