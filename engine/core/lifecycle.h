#pragma once
// Internal: the activation and deactivation walks and the per-frame lists of the world.
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"

namespace Engine {

class Lifecycle {
 public:
  static void Activate(SceneObject* object);
  static void Deactivate(SceneObject* object);
  // Awake (the first time) and OnEnable for a component added to an active object.
  static void ComponentAdded(Component* component);
  static void EnableComponent(Component* component);
  static void DisableComponent(Component* component);
  // Runs a component callback; an escaping exception is logged naming the component and object.
  static void Call(Component* component, const char* what, const std::function<void()>& fn);
  static bool ParentActive(const SceneObject* object);

  static void RunStarts();
  static void RunUpdates();
  static void RunLateUpdates();
  static void Compact();
  // Puts a started, enabled behaviour on the per-frame lists, or takes it off the ones it left.
  static void AddToLists(Component* component);
  static void DropFromLists(Component* component);
  static void ResetLists();
  static long long UpdateCount();
};

}  // namespace Engine
