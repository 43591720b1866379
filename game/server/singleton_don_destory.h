#pragma once
// BaseBehaviour caches its scene object on first use; SingletonDonDestory<T> makes T a persistent
// single instance: asking for Instance() finds or creates one scene object named after T that
// survives scene changes, and a duplicate that a later scene brings along removes itself.
#include <mutex>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Kavo::Mossbrick {

class BaseBehaviour : public Engine::Behaviour {
 public:
  // The component's scene object, looked up once and then served from the cache.
  Engine::SceneObject* CachedNode() {
    if (!_initNode) {
      _cachedNode = Owner();
      _initNode = true;
    }
    return _cachedNode.Get();
  }

 private:
  bool _initNode = false;
  Engine::Ref<Engine::SceneObject> _cachedNode;
};

template <class T>
class SingletonDonDestory : public BaseBehaviour {
 public:
  static T* Instance() {
    if (T* existing = s_instance.Get(); existing && !existing->IsDestroyed()) return existing;
    std::lock_guard lock(s_sync);
    if (T* existing = s_instance.Get(); existing && !existing->IsDestroyed()) return existing;
    Engine::SceneObject* object = Engine::World::CreateObject(T::kObjectName);
    // Awake of the new component registers it and keeps its object across scene loads.
    T* created = object->AddComponent<T>();
    if (!s_instance) {
      s_instance = created;
      Engine::World::DontDestroyOnLoad(object);
    }
    return s_instance.Get();
  }
  static bool HasInstance() {
    T* existing = s_instance.Get();
    return existing && !existing->IsDestroyed();
  }
  static void ResetInstance() { s_instance.Reset(); }

 protected:
  // The creation step: the first component registers itself; a later one removes its object.
  void Awake() override {
    if (!HasInstance()) {
      s_instance = static_cast<T*>(this);
      Engine::World::DontDestroyOnLoad(Owner());
      return;
    }
    if (s_instance.Get() != this) {
      _isDuplicate = true;
      Engine::World::Destroy(Owner());
    }
  }
  // True on a duplicate that is about to go; derived creation steps skip their own work then.
  bool IsDuplicate() const { return _isDuplicate; }

 private:
  bool _isDuplicate = false;
  static inline Engine::Ref<T> s_instance;
  static inline std::recursive_mutex s_sync;
};

}  // namespace Kavo::Mossbrick
