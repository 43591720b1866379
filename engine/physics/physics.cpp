/*
 * Answers ray queries by trying the registered colliders one after another. Colliders join a
 * shared list in OnEnable and leave it in OnDisable. A query walks a copy of that list, passes
 * over entries that are gone, inactive or off the mask, and calls Raycast on the others; the
 * public methods differ only in what they do with the hits. A service added to World forwards its
 * Reset to the list.
 */
#include "engine/physics/physics.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Engine {

namespace {

// Held inside a function so the list is built on first use, even if that comes from another file's
// static initialiser.
std::vector<Ref<Collider>>& Colliders() {
  static std::vector<Ref<Collider>> colliders;
  return colliders;
}

class PhysicsService : public EngineService {
 public:
  void Reset() override { Physics::Reset(); }
};

struct ServiceInstaller {
  ServiceInstaller() {
    static PhysicsService* service = new PhysicsService();
    World::AddService(service);
  }
} s_installer;

template <class Visit>
void ForEachCandidate(const Ray& ray, float maxDistance, int layerMask, Visit visit) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative values. A zero
  // direction could not be normalised for the hit point.
  if (!(glm::length(ray.direction) > 0) || !(maxDistance > 0)) return;
  // A copy: a collider could be destroyed by whatever the caller does between queries, but not
  // during one; the copy just keeps the loop simple if registration changes.
  const auto colliders = Colliders();
  for (const auto& ref : colliders) {
    Collider* c = ref.Get();
    if (!c || !c->IsActiveAndEnabled()) continue;
    if (!(layerMask & (1 << c->Owner()->Layer()))) continue;
    if (auto hit = c->Raycast(ray, maxDistance)) visit(*hit);
  }
}

}  // namespace

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
  std::optional<RaycastHit> best;
  ForEachCandidate(ray, maxDistance, layerMask, [&](const RaycastHit& hit) {
    // Strictly nearer, so on a tie the collider registered first wins. The stable sort in
    // RaycastAll keeps the same order, so its first entry agrees with this result.
    if (!best || hit.distance < best->distance) best = hit;
  });
  return best;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits;
  ForEachCandidate(ray, maxDistance, layerMask, [&](const RaycastHit& hit) { hits.push_back(hit); });
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

void Physics::Register(Collider* collider) {
  auto& list = Colliders();
  for (auto& r : list)
    if (r.Get() == collider) return;
  // References that have gone empty are swept out here as well as in Unregister, which keeps them
  // from piling up.
  std::erase_if(list, [](const Ref<Collider>& r) { return !r; });
  list.emplace_back(collider);
}

void Physics::Unregister(Collider* collider) {
  std::erase_if(Colliders(), [collider](const Ref<Collider>& r) { return !r || r.Get() == collider; });
}

int Physics::ColliderCount() {
  int n = 0;
  for (auto& r : Colliders())
    if (r && r->IsActiveAndEnabled()) ++n;
  return n;
}

void Physics::Reset() { Colliders().clear(); }

// ---- colliders --------------------------------------------------------------------------------

void Collider::OnEnable() { Physics::Register(this); }
void Collider::OnDisable() { Physics::Unregister(this); }

Bounds BoxCollider::GetBounds() const {
  const Transform* t = GetTransform();
  if (!t) return Bounds(center, size);
  return TransformBounds(t->LocalToWorldMatrix(), center, size);
}

std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
  const Transform* t = GetTransform();
  if (!t) return std::nullopt;
  const Mat4 toWorld = t->LocalToWorldMatrix();
  const Mat4 toLocal = glm::inverse(toWorld);
  // Into the box's own space, where it is axis-aligned; the local direction is not normalised,
  // so the slab parameter is the same along the ray in both spaces.
  const Vec3 o = Vec3(toLocal * Vec4(ray.origin, 1));
  // A w of 0 leaves the matrix's translation out: a direction turns and scales but does not move.
  const Vec3 d = Vec3(toLocal * Vec4(ray.direction, 0));
  // A negative size counts as its absolute value; otherwise lo would exceed hi and the parallel
  // test below would reject every position.
  const Vec3 half = glm::abs(size) * 0.5f;
  const Vec3 lo = center - half, hi = center + half;
  float tmin = -Physics::kInfinity, tmax = Physics::kInfinity;
  int axis = -1;
  float sign = 0;
  for (int a = 0; a < 3; ++a) {
    if (std::abs(d[a]) < 1e-12f) {
      if (o[a] < lo[a] || o[a] > hi[a]) return std::nullopt;
      continue;
    }
    float t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
    float s = -1;  // entering through the low face
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    // The latest entry over the axes is where the ray gets inside all three slabs, and that axis
    // names the face. For a unit box at the origin with an identity transform, a ray from (0, 0,
    // -5) along (0, 0, 2) gives t1 = 2.25 on z, so the distance is 2.25 * 2 = 4.5 and the normal
    // (0, 0, -1).
    if (t1 > tmin) {
      tmin = t1;
      axis = a;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return std::nullopt;
  }
  if (axis < 0 || tmin < 0) return std::nullopt;  // behind the ray, or the ray starts inside
  const float distance = tmin * glm::length(ray.direction);
  if (distance > maxDistance) return std::nullopt;
  Vec3 localNormal(0);
  localNormal[axis] = sign;
  RaycastHit hit;
  hit.distance = distance;
  hit.point = ray.origin + glm::normalize(ray.direction) * distance;
  // Normals need the inverse transpose of toWorld to stay perpendicular to a face under uneven
  // scale; toLocal is already the inverse.
  hit.normal = glm::normalize(Vec3(glm::transpose(toLocal) * Vec4(localNormal, 0)));
  hit.collider = const_cast<BoxCollider*>(this);
  hit.transform = const_cast<Transform*>(t);
  return hit;
}

Vec3 BoxCollider::ClosestPoint(const Vec3& p) const {
  const Transform* t = GetTransform();
  if (!t) return p;
  const Mat4 toWorld = t->LocalToWorldMatrix();
  const Vec3 local = Vec3(glm::inverse(toWorld) * Vec4(p, 1));
  const Vec3 half = glm::abs(size) * 0.5f;
  return Vec3(toWorld * Vec4(glm::clamp(local, center - half, center + half), 1));
}

MB_REGISTER_TYPE(Collider, "Engine.Collider");
MB_REGISTER_TYPE(BoxCollider, "Engine.BoxCollider");

}  // namespace Engine
