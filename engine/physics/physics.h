#pragma once
// Ray queries against the enabled colliders of active objects, filtered by a layer mask.
#include <limits>
#include <optional>
#include <vector>

#include "engine/math/ray.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"

namespace Engine {

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest hit within maxDistance on the layers of `layerMask`.
  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity,
                                           int layerMask = LayerMask::kDefaultRaycastLayers);
  // Every hit (one per collider), nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            int layerMask = LayerMask::kDefaultRaycastLayers);

  // Internal: colliders register while enabled and active.
  static void Register(Collider* collider);
  static void Unregister(Collider* collider);
  static int ColliderCount();
  static void Reset();
};

}  // namespace Engine
