#pragma once
// The world: owner of every scene object, the two loaded scenes (the engine scene that
// LoadScene replaces, and the persistent scene), finds, destruction and the frame loop.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace Engine {

// The phases of one frame, in order. Services (input, interface, tweens, web requests, the
// renderer) hook into the phases that are theirs; the world runs the rest itself.
enum class FramePhase {
  PlatformEvents = 1,
  InterfaceEvents = 2,
  Start = 3,
  Update = 4,
  Routines = 5,
  Tweens = 6,
  WebRequests = 7,
  LateUpdate = 8,
  Render = 9,
  EndOfFrame = 10,
  Destruction = 11,
};

// A subsystem with per-frame work and class-wide state. Services live for the process; World::Reset
// calls each one's Reset so tests never leak into each other.
class EngineService {
 public:
  virtual ~EngineService() = default;
  virtual void OnPhase(FramePhase phase) {}
  virtual void Reset() {}
  // Called when the application quits, before components get OnApplicationQuit.
  virtual void OnQuit() {}
};

class World {
 public:
  // Creates an active object at the end of the engine scene, or under `parent`.
  static SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr,
                                   std::unique_ptr<Transform> transform = nullptr);
  // An object outside every scene (a template tree); its components never run.
  static std::unique_ptr<SceneObject> CreateDetached(std::string name,
                                                     std::unique_ptr<Transform> transform = nullptr);
  // Puts a detached tree into a scene (the engine scene when null) as its last root, or under
  // `parent` keeping its local placement, and runs activation when it is active.
  static SceneObject* Attach(std::unique_ptr<SceneObject> object, SceneObject* parent = nullptr,
                             Scene* scene = nullptr, int index = -1);

  // Deferred to the end of the frame; children go with their parent. Twice is harmless.
  static void Destroy(SceneObject* object);
  static void Destroy(Component* component);
  static void DestroyImmediate(SceneObject* object);
  static void DestroyImmediate(Component* component);
  // Moves a root object (or the root of the given object) to the persistent scene.
  static void DontDestroyOnLoad(SceneObject* object);

  // Exact name among active objects; a "a/b/c" path is resolved from a root.
  static SceneObject* Find(std::string_view nameOrPath);
  // Every object in hierarchy order over both scenes (engine scene first).
  static void ForEachObject(const std::function<bool(SceneObject&)>& visit, bool includeInactive);
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false) {
    T* found = nullptr;
    ForEachObject(
        [&](SceneObject& o) {
          if (found) return false;
          if (!includeInactive && !o.ActiveInHierarchy()) return false;
          for (auto& c : o.Components()) {
            auto* t = ComponentCast<T>(c.get());
            if (t && !c->_destroyed && (includeInactive || c->Enabled() || !c->IsBehaviour())) {
              found = t;
              return false;
            }
          }
          return true;
        },
        includeInactive);
    return found;
  }
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    ForEachObject(
        [&](SceneObject& o) {
          if (!includeInactive && !o.ActiveInHierarchy()) return false;
          for (auto& c : o.Components()) {
            auto* t = ComponentCast<T>(c.get());
            if (t && !c->_destroyed && (includeInactive || c->Enabled() || !c->IsBehaviour())) out.push_back(t);
          }
          return true;
        },
        includeInactive);
    return out;
  }

  static Scene& EngineScene();
  static Scene& PersistentScene();

  // Scene loading: a loader (installed by the scene-file module) builds a named scene.
  using SceneLoader = std::function<bool(const std::string& name)>;
  static void SetSceneLoader(SceneLoader loader);
  // Replaces the engine scene at the end of this frame.
  static void LoadScene(std::string name);
  // The scene a load at the end of a frame could not build (the old scene is gone by then), or
  // empty; the application stops on it rather than running on an empty scene.
  static const std::string& FailedSceneLoad();
  // Replaces the engine scene now; false (and the old scene kept) when the loader fails.
  static bool LoadSceneNow(const std::string& name);
  // Destroys every object of the engine scene now.
  static void ClearEngineScene();

  // One frame with `realDt` seconds of real time.
  static void Step(float realDt);
  // The application quits: services, then OnApplicationQuit on all live components.
  static void Quit();
  static bool QuitRequested() { return s_quitRequested; }

  static void AddService(EngineService* service);
  static void RemoveService(EngineService* service);
  // Returns every piece of class-wide engine state to its start: scenes, routines, queues,
  // time and the services. Test fixtures call it.
  static void Reset();

  static long long UpdateListSize();

 private:
  friend class Lifecycle;
  friend class SceneObject;
  friend class Component;
  static inline bool s_quitRequested = false;
};

}  // namespace Engine
