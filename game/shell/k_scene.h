#pragma once
// KScene: the base of the game's scenes, which are scene objects inside the one engine scene.
// A scene sets itself up when its object becomes active and tears down when it becomes
// inactive; the scene manager switches them. It also keeps named group objects under itself.
#include <map>
#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "framework/core/k_object.h"

namespace Kavo::Mossbrick {

class KScene : public KObject {
 public:
  // The scene that is active now.
  static KScene* Current() { return s_current.Get(); }
  static void SetCurrent(KScene* scene) { s_current = scene; }

  // Creates an empty object under the scene and stores it under `groupName` (an earlier entry's
  // object stays where it is).
  Engine::SceneObject* AddGroupObject(const std::string& groupName);
  Engine::SceneObject* GetGroupObject(const std::string& groupName) const;
  // Places `go` under the group; false (and a log line) when the group was never added.
  bool AttachToGroup(const std::string& groupName, Engine::SceneObject* go);
  void ClearGroups();

  static void ResetClassState() { s_current.Reset(); }

  BOOST_DESCRIBE_CLASS(KScene, (KObject), (), (), ())

 protected:
  // Becomes active: the base makes this scene current; every scene's override does too.
  void OnEnable() override;
  // Becomes inactive: the base does nothing of its own.
  void OnDisable() override;

 private:
  std::map<std::string, Engine::Ref<Engine::SceneObject>> _groupObjects;
  static inline Engine::Ref<KScene> s_current;
};

}  // namespace Kavo::Mossbrick
