#pragma once
// Rays and planes in world space.
#include <optional>

#include "engine/math/math.h"

namespace Engine {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
  Ray() = default;
  Ray(const Vec3& o, const Vec3& d) : origin(o), direction(glm::length(d) > 0 ? glm::normalize(d) : d) {}
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Plane {
  Vec3 normal{0, 1, 0};
  float distance = 0;  // signed distance of the origin along the normal: dot(n, p) + distance = 0
  Plane() = default;
  Plane(const Vec3& inNormal, const Vec3& inPoint)
      : normal(glm::normalize(inNormal)), distance(-glm::dot(glm::normalize(inNormal), inPoint)) {}
  float GetDistanceToPoint(const Vec3& p) const { return glm::dot(normal, p) + distance; }
  // Distance along the ray to the plane, when the ray meets it in front of its origin.
  std::optional<float> Raycast(const Ray& ray) const {
    const float denom = glm::dot(ray.direction, normal);
    if (std::abs(denom) < 1e-7f) return std::nullopt;
    const float t = -(glm::dot(ray.origin, normal) + distance) / denom;
    if (t < 0) return std::nullopt;
    return t;
  }
};

}  // namespace Engine
