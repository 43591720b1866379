// KUtil: scene objects, placement, bounds and meshes.
#include <functional>
#include <limits>

#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "engine/render/mesh.h"
#include "framework/core/k_util.h"

namespace Kavo {

using Engine::Vec3;

// Works on the scene tree: resets and reparents transforms, clears, searches and copies objects,
// measures them, and builds quads. Most helpers return quietly on a null object, and the
// SceneObject overloads hand over to the Transform ones. Searches and layer changes cover whole
// subtrees, but the searches leave out the starting transform. The bounds helpers share
// GetCorners, so a rotated box is enclosed again by an axis-aligned one.
void KUtil::ResetTransform(Engine::Transform* tm, bool scale) {
  if (!tm) return;
  tm->SetLocalPosition(Vec3(0));
  tm->SetLocalRotation(Engine::Quat(1, 0, 0, 0));
  if (scale) tm->SetLocalScale(Vec3(1));
}

void KUtil::SetParent(Engine::Transform* parentTM, Engine::Transform* childTM, bool resetTM) {
  if (!childTM) return;
  childTM->SetParent(parentTM);
  // Reset after attaching, so the identity values are the child's final local values under the new
  // parent.
  if (resetTM) ResetTransform(childTM, true);
}

void KUtil::SetParent(Engine::SceneObject* parentGO, Engine::SceneObject* childGO, bool resetTM) {
  if (!childGO) return;
  SetParent(parentGO ? parentGO->GetTransform() : nullptr, childGO->GetTransform(), resetTM);
}

void KUtil::DestroyAllChildren(Engine::Transform* parentTM, bool destroyImmediate) {
  if (!parentTM || !parentTM->Owner()) return;
  Engine::SceneObject* parent = parentTM->Owner();
  if (destroyImmediate) {
    // Runs backwards because each destroyed child leaves the list and would shift the indexes
    // after it.
    for (int i = parent->ChildCount() - 1; i >= 0; --i)
      if (Engine::SceneObject* c = parent->Child(i)) Engine::World::DestroyImmediate(c);
    return;
  }
  // Deferred destruction keeps the children in place until the end of the frame, so they are
  // moved out to the scene root (where the end-of-frame pass destroys them) at once.
  std::vector<Engine::Ref<Engine::SceneObject>> children;
  // The handles are gathered first because detaching a child below changes the list being read. A
  // handle that no longer resolves is skipped.
  for (int i = parent->ChildCount() - 1; i >= 0; --i) children.emplace_back(parent->Child(i));
  for (auto& ref : children) {
    Engine::SceneObject* c = ref.Get();
    if (!c) continue;
    Engine::World::Destroy(c);
    c->GetTransform()->SetParent(nullptr);
  }
}

void KUtil::DestroyAllChildren(Engine::SceneObject* parentGO, bool destroyImmediate) {
  if (parentGO) DestroyAllChildren(parentGO->GetTransform(), destroyImmediate);
}

Engine::SceneObject* KUtil::CreateGameObject(const std::string& name, Engine::Transform* parent, bool resetTM) {
  Engine::SceneObject* o = Engine::World::CreateObject(name, parent ? parent->Owner() : nullptr);
  if (resetTM) ResetTransform(o->GetTransform(), true);
  return o;
}

// Searches depth first and returns the first match, so a match deep under an early child wins over
// a later direct child. The start itself is not tested. Returns null when nothing matches.
Engine::Transform* KUtil::FindTransform(Engine::Transform* parentTM, std::string_view objName) {
  if (!parentTM) return nullptr;
  // A std::function held by name lets the lambda call itself.
  std::function<Engine::Transform*(Engine::Transform*)> walk = [&](Engine::Transform* t) -> Engine::Transform* {
    for (int i = 0; i < t->ChildCount(); ++i) {
      Engine::Transform* c = t->GetChild(i);
      if (c->Owner()->Name() == objName) return c;
      if (Engine::Transform* f = walk(c)) return f;
    }
    return nullptr;
  };
  return walk(parentTM);
}

// Appends matches in the same order as FindTransform but keeps searching below each match. The
// list is not cleared, so a reused one keeps its earlier entries.
void KUtil::CollectTransforms(Engine::Transform* parentTM, std::string_view objName, std::vector<Engine::Transform*>& list) {
  if (!parentTM) return;
  for (int i = 0; i < parentTM->ChildCount(); ++i) {
    Engine::Transform* c = parentTM->GetChild(i);
    if (c->Owner()->Name() == objName) list.push_back(c);
    CollectTransforms(c, objName, list);
  }
}

// Adds a new component to target for each one copied, beside any it already has. Values travel
// through the registered fields, so state that is not registered stays at its default. The
// transform is left out, and target keeps its own placement.
void KUtil::CopyAllComponents(Engine::SceneObject* source, Engine::SceneObject* target) {
  if (!source || !target) return;
  for (const auto& c : source->Components()) {
    if (c.get() == source->GetTransform()) continue;
    const Engine::TypeInfo* type = Engine::TypeRegistry::Of(*c);
    // The registered type must be the component's exact type; creating from a base type's entry
    // would give an object lacking the derived part.
    if (!type || !type->create || type->type != std::type_index(typeid(*c))) continue;
    Engine::Component* copy = target->AddComponentOwned(type->create());
    for (const Engine::FieldInfo* f : type->AllFields()) f->set(copy, f->get(c.get()));
  }
}

void KUtil::MoveToLayer(Engine::SceneObject* root, int layer) {
  if (!root) return;
  root->VisitTreeMutable([layer](Engine::SceneObject& o) {
    o.SetLayer(layer);
    return true;
  });
}

void KUtil::SetLayer(Engine::SceneObject* root, std::string_view layerName) {
  const int layer = Engine::Layers::NameToLayer(layerName);
  // A negative number means the name is unknown, and the whole tree then keeps its layers.
  if (layer < 0) return;
  MoveToLayer(root, layer);
}

// Merges the world-space bounds of the mesh renderers in the tree. Because the box starts at the
// origin, a model spanning 10 to 12 on x reports 0 to 12.
KBounds KUtil::FindBoundingBox(Engine::SceneObject* model) {
  KBounds box;  // empty, at the world origin: the result always contains the origin
  if (!model) return box;
  model->VisitTree([&](const Engine::SceneObject& o) {
    for (Engine::MeshRenderer* r : o.GetComponents<Engine::MeshRenderer>()) {
      const auto [mn, mx] = r->WorldBounds();
      box.Encapsulate(KBounds::FromMinMax(mn, mx));
    }
    return true;
  });
  return box;
}

// Returns eight corners with z changing fastest, then y, then x: index 0 is the minimum on all
// axes, 1 differs from it in z, 4 in x, and 7 is the maximum. Without includePosition they are
// offsets around zero.
std::vector<Vec3> KUtil::GetCorners(const KBounds& bounds, bool includePosition) {
  std::vector<Vec3> out;
  const Vec3 h = bounds.extents;
  const Vec3 c = includePosition ? bounds.center : Vec3(0);
  for (int x = -1; x <= 1; x += 2)
    for (int y = -1; y <= 1; y += 2)
      for (int z = -1; z <= 1; z += 2) out.push_back(c + Vec3(x * h.x, y * h.y, z * h.z));
  return out;
}

// Transforms all eight corners, since after a rotation the old minimum and maximum no longer bound
// the box. A box with half size 1 turned 45 degrees about y gets about 1.414 on x and z, so going
// there and back can enlarge it.
KBounds KUtil::TransformBounds(const Engine::Transform* tm, const KBounds& bounds) {
  if (!tm) return bounds;
  KBounds out;
  bool first = true;
  for (const Vec3& p : GetCorners(bounds, true)) {
    const Vec3 w = tm->TransformPoint(p);
    // The first corner replaces the default box; encapsulating it instead would pull the origin
    // into the result.
    if (first) {
      out.SetMinMax(w, w);
      first = false;
    } else {
      out.Encapsulate(w);
    }
  }
  return out;
}

KBounds KUtil::InverseTransformBounds(const Engine::Transform* tm, const KBounds& bounds) {
  if (!tm) return bounds;
  KBounds out;
  bool first = true;
  for (const Vec3& p : GetCorners(bounds, true)) {
    const Vec3 l = tm->InverseTransformPoint(p);
    if (first) {
      out.SetMinMax(l, l);
      first = false;
    } else {
      out.Encapsulate(l);
    }
  }
  return out;
}

// Centres the quad on the origin in the xy plane, with uv (0, 0) at the lowest x and y. Each face
// stores its own copies of the corners, so moving a shared corner means changing both triangles.
std::shared_ptr<Engine::Mesh> KUtil::CreateQuadMesh(float width, float height) {
  auto mesh = std::make_shared<Engine::Mesh>();
  const float w = width / 2, h = height / 2;
  const Vec3 v[4] = {{-w, -h, 0}, {-w, h, 0}, {w, -h, 0}, {w, h, 0}};
  const Engine::Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  // Two triangles (0, 1, 2) and (2, 1, 3), every normal +z.
  const int tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
  for (const auto& t : tris) {
    Engine::MeshFace f;
    f.count = 3;
    for (int k = 0; k < 3; ++k) {
      f.corners[k] = v[t[k]];
      f.uv[k] = uv[t[k]];
    }
    f.normal = Vec3(0, 0, 1);
    mesh->faces.push_back(f);
  }
  return mesh;
}

Engine::SceneObject* KUtil::CreateQuad(const std::string& name, float width, float height,
                                       std::shared_ptr<Engine::Material> material) {
  Engine::SceneObject* o = Engine::World::CreateObject(name);
  o->AddComponent<Engine::MeshFilter>()->mesh = CreateQuadMesh(width, height);
  auto* r = o->AddComponent<Engine::MeshRenderer>();
  // Without a material the renderer keeps the one it was created with.
  if (material) r->material = std::move(material);
  return o;
}

}  // namespace Kavo
