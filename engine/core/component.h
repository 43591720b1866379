#pragma once
// Components attach behaviour to scene objects. The world calls their lifecycle hooks at the
// moments the engine contract fixes (see docs/architecture.md): Awake on first activation,
// OnEnable/OnDisable synchronously, Start before the first Update, Update, LateUpdate, OnDestroy
// and OnApplicationQuit.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace Engine {

class SceneObject;
class Transform;
class World;
class Lifecycle;

class Component : public Object {
 public:
  ~Component() override;

  SceneObject* Owner() const { return _owner; }
  Transform* GetTransform() const;
  const std::string& ObjectName() const;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  // True when the component is enabled and its object is active in the hierarchy.
  bool IsActiveAndEnabled() const;
  // Plain components (transforms) are never disabled; behaviours take part in updates.
  virtual bool IsBehaviour() const { return false; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Name of the component's type for messages: the registered name when there is one.
  std::string TypeName() const;
  // "Type on object path" for error messages.
  std::string Describe() const;

  bool AwakeCalled() const { return _awoken; }
  bool IsDestroyed() const { return _destroyed; }
  bool StartCalled() const { return _started; }

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // The base versions record that the component has no per-frame work, so the frame loop
  // stops calling them.
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

 private:
  friend class SceneObject;
  friend class World;
  friend class Lifecycle;

  SceneObject* _owner = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _enableDelivered = false;
  bool _started = false;
  bool _startQueued = false;
  bool _destroyPending = false;
  bool _destroyed = false;
  bool _noUpdate = false;
  bool _noLateUpdate = false;
  int _updateSlot = -1;
  int _lateSlot = -1;
};

// A component with per-frame updates and routines.
class Behaviour : public Component {
 public:
  bool IsBehaviour() const override { return true; }

  // Starts a routine on this behaviour; its body runs at once up to its first wait. A routine
  // started on an inactive object does not run (and logs a warning).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
};

}  // namespace Engine

#include "engine/core/scene_object.h"

namespace Engine {
inline bool Component::IsActiveAndEnabled() const {
  return _enabled && _owner && _owner->ActiveInHierarchy() && !_destroyed;
}
template <class T>
T* Component::GetComponent() const {
  return _owner ? _owner->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return _owner ? _owner->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return _owner ? _owner->GetComponentInParent<T>(includeInactive) : nullptr;
}
}  // namespace Engine
