/*
 * Derives world placement by walking up the parent chain on each read and stores only local
 * values, so the setters convert world input into the parent's space first. The parent link
 * belongs to the owning SceneObject, and hierarchy calls are forwarded to it. A transform with no
 * owner or no parent treats local space as world space.
 */
#include "engine/core/transform.h"

#include "engine/core/scene_object.h"

namespace Engine {

// Reads the position through the virtual LocalPosition(), so a subclass that computes it
// differently also changes the matrices.
Mat4 Transform::LocalMatrix() const { return Math::TRS(LocalPosition(), _localRotation, _localScale); }

Mat4 Transform::LocalToWorldMatrix() const {
  const Transform* p = Parent();
  return p ? p->LocalToWorldMatrix() * LocalMatrix() : LocalMatrix();
}

Mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

Vec3 Transform::Position() const {
  const Transform* p = Parent();
  return p ? p->TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(const Vec3& world) {
  const Transform* p = Parent();
  SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

Quat Transform::Rotation() const {
  const Transform* p = Parent();
  // Renormalised at each level so rounding errors do not build up along a deep chain.
  return p ? glm::normalize(p->Rotation() * _localRotation) : _localRotation;
}

void Transform::SetRotation(const Quat& world) {
  const Transform* p = Parent();
  // World rotation is parent * local, so local is inverse(parent) * world.
  SetLocalRotation(p ? glm::inverse(p->Rotation()) * world : world);
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate below a rotated
// parent with uneven scale.
Vec3 Transform::LossyScale() const {
  const Transform* p = Parent();
  return p ? p->LossyScale() * _localScale : _localScale;
}

Vec3 Transform::TransformPoint(const Vec3& point) const {
  return Vec3(LocalToWorldMatrix() * Vec4(point, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& point) const {
  return Vec3(WorldToLocalMatrix() * Vec4(point, 1.0f));
}

// The w of 0 leaves out translation while rotation and scale still apply; points use a w of 1.
Vec3 Transform::TransformVector(const Vec3& v) const { return Vec3(LocalToWorldMatrix() * Vec4(v, 0.0f)); }

Transform* Transform::Parent() const {
  auto* o = Owner();
  return (o && o->Parent()) ? o->Parent()->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  SceneObject* o = Owner();
  if (!o) return;
  if (parent == this || (parent && parent->IsChildOf(this))) return;  // would make a cycle
  // World placement has to be read before the reparenting, because afterwards the same getters go
  // through the new parent.
  const Vec3 pos = Position();
  const Quat rot = Rotation();
  const Vec3 scale = LossyScale();
  o->SetParentObject(parent ? parent->Owner() : nullptr);
  OnParentChanged();
  if (worldPositionStays) {
    SetRotation(rot);
    SetPosition(pos);
    const Vec3 parentScale = Parent() ? Parent()->LossyScale() : Vec3(1);
    // Undoes the new parent's scale per axis: world scale 4 under a parent of 2 gives local 2. A
    // zero parent axis cannot be divided out, so the world value is kept as it is.
    SetLocalScale(Vec3(parentScale.x != 0 ? scale.x / parentScale.x : scale.x,
                       parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                       parentScale.z != 0 ? scale.z / parentScale.z : scale.z));
  }
}

int Transform::ChildCount() const { return Owner() ? Owner()->ChildCount() : 0; }

Transform* Transform::GetChild(int index) const {
  SceneObject* c = Owner() ? Owner()->Child(index) : nullptr;
  return c ? c->GetTransform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  SceneObject* c = Owner() ? Owner()->FindChild(path) : nullptr;
  return c ? c->GetTransform() : nullptr;
}

int Transform::GetSiblingIndex() const { return Owner() ? Owner()->SiblingIndex() : 0; }
void Transform::SetSiblingIndex(int index) {
  if (Owner()) Owner()->SetSiblingIndex(index);
}
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// The walk starts at this transform, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->Parent())
    if (t == other) return true;
  return false;
}

Transform* Transform::Root() const {
  const Transform* t = this;
  while (t->Parent()) t = t->Parent();
  return const_cast<Transform*>(t);
}

}  // namespace Engine
