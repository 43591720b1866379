#pragma once
// Colliders: the shapes that physics raycasts hit. A collider takes part while it is enabled
// and its object is active; it hits on its object's layer.
#include <optional>

#include "engine/core/component.h"
#include "engine/math/ray.h"
#include "engine/physics/bounds.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

class Collider;

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  Transform* transform = nullptr;
};

class Collider : public Component {
 public:
  // World-space axis-aligned bounds.
  virtual Bounds GetBounds() const = 0;
  // The nearest hit of the ray within maxDistance; rays that start inside the shape do not hit it.
  virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;
  // The point on the shape nearest to `p` (p itself when inside).
  virtual Vec3 ClosestPoint(const Vec3& p) const = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 public:
  BOOST_DESCRIBE_CLASS(Collider, (), (), (), ())
};

// A box given in the object's local space: rotation and scale of the object (and its parents)
// apply, so it is an oriented box in the world.
class BoxCollider : public Collider {
 public:
  Vec3 center{0};
  Vec3 size{1};

  Vec3 Center() const { return center; }
  void SetCenter(const Vec3& c) { center = c; }
  Vec3 Size() const { return size; }
  void SetSize(const Vec3& s) { size = s; }

  Bounds GetBounds() const override;
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
  Vec3 ClosestPoint(const Vec3& p) const override;

  BOOST_DESCRIBE_CLASS(BoxCollider, (Collider), (center, size), (), ())
};

}  // namespace Engine
