#pragma once
// The world: owner of every scene object, the two loaded scenes (the engine scene that
// LoadScene replaces, and the persistent scene), finds, destruction and the frame loop.
#include <cstdint>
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

  // The finds by type: the live components of type T (not destroyed; without `includeInactive`
  // only those on objects active in the hierarchy and, for behaviours, enabled), in hierarchy
  // order. Each type's result is kept per `includeInactive` and made again only after the
  // hierarchy has changed (see StructureVersion), so a find costs nothing from frame to frame.
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false) {
    const std::vector<T*>& all = ObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  // A copy: the caller may change the world while it goes through the list.
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return ObjectsOfType<T>(includeInactive);
  }
  // The kept list itself, without a copy. It stays as it is until the next find of T after a
  // change of the hierarchy; a caller that may change the world while it goes through the list
  // (activate, enable, create or destroy anything) takes FindObjectsOfType instead.
  template <class T>
  static const std::vector<T*>& ObjectsOfType(bool includeInactive = false) {
    struct Kept {
      std::uint64_t version[2] = {0, 0};
      std::vector<T*> found[2];
    };
    thread_local Kept kept;
    const int k = includeInactive ? 1 : 0;
    if (kept.version[k] != s_structureVersion) {
      kept.found[k] = WalkObjectsOfType<T>(includeInactive);
      kept.version[k] = s_structureVersion;
    }
    return kept.found[k];
  }
  // The same list found by walking the whole hierarchy, which is what the kept lists are made
  // from (and checked against).
  template <class T>
  static std::vector<T*> WalkObjectsOfType(bool includeInactive = false) {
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

  // Changes with every change that can alter what a find returns: an object created, attached,
  // moved in or between scenes, activated or deactivated, marked for destruction or destroyed;
  // a component added, replaced, enabled, disabled, marked or destroyed; a scene loaded or
  // cleared; World::Reset. Never zero.
  static std::uint64_t StructureVersion() { return s_structureVersion; }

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
  static void NoteStructureChange() { ++s_structureVersion; }
  static std::uint64_t s_structureVersion;
  static inline bool s_quitRequested = false;
};

}  // namespace Engine
