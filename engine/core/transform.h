#pragma once
// Placement of a scene object relative to its parent: local position, rotation and scale, and
// the world placement derived from the parent chain on every read (so it is always current).
#include <string_view>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace Engine {

class Transform : public Component {
 public:
  Transform() = default;

  virtual Vec3 LocalPosition() const { return _localPosition; }
  virtual void SetLocalPosition(const Vec3& p) { _localPosition = p; }
  Quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const Quat& q) { _localRotation = glm::normalize(q); }
  Vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(const Vec3& s) { _localScale = s; }
  Vec3 LocalEulerAngles() const { return Math::EulerAngles(_localRotation); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Math::Euler(degrees)); }

  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  Vec3 EulerAngles() const { return Math::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(Math::Euler(degrees)); }
  Vec3 LossyScale() const;

  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  void SetForward(const Vec3& d) { SetRotation(Math::LookRotation(d)); }

  Mat4 LocalMatrix() const;
  Mat4 LocalToWorldMatrix() const;
  Mat4 WorldToLocalMatrix() const;
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const { return Rotation() * d; }
  Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(Rotation()) * d; }
  Vec3 TransformVector(const Vec3& v) const;
  void Translate(const Vec3& delta) { SetPosition(Position() + delta); }
  void Rotate(const Vec3& eulerDegrees) { SetLocalRotation(LocalRotation() * Math::Euler(eulerDegrees)); }
  void LookAt(const Vec3& worldTarget) { SetForward(worldTarget - Position()); }

  // Hierarchy, delegated to the scene object.
  Transform* Parent() const;
  // Keeps the world placement by default.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const;
  Transform* GetChild(int index) const;
  // Finds a descendant by a child name or a "child/grandchild" path (inactive ones included).
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* other) const;
  Transform* Root() const;

  // Called after the parent changed, before the world placement is re-applied.
  virtual void OnParentChanged() {}

 protected:
  Vec3 _localPosition{0, 0, 0};
  Quat _localRotation{1, 0, 0, 0};
  Vec3 _localScale{1, 1, 1};
};

}  // namespace Engine
