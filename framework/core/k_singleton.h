#pragma once
// KSingleton<T>: a component base that gives T exactly one reachable instance per process. The
// first Instance() call finds an active T in the loaded scenes or creates a persistent scene
// object named after T's namespace-qualified class name ("Kavo.KWindowManager") carrying one.
// After the application quits it answers none. Class-wide state is cleared by the framework reset.
#include <mutex>
#include <string>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/world.h"
#include "framework/core/k_framework_state.h"

namespace Kavo {

// "Kavo::KWindowManager" -> "Kavo.KWindowManager"; the simple name is the last part.
std::string QualifiedClassName(const std::type_info& info);
std::string SimpleClassName(const std::type_info& info);

template <class T>
class KSingleton : public Engine::Behaviour {
 public:
  static T* Instance() {
    if (s_appIsClosing) return nullptr;
    std::lock_guard lock(s_syncobj);
    EnsureReset();
    T* inst = s_instance.Get();
    if (inst && !inst->IsDestroyed()) return inst;
    inst = nullptr;
    auto all = Engine::World::FindObjectsOfType<T>();
    if (!all.empty()) {
      inst = all.front();
      if (all.size() > 1) Engine::Log::Error("There is more than one " + SimpleClassName(typeid(T)) + " in the scene.");
    }
    if (!inst) {
      if (!Engine::MainThread::IsMainThread()) {
        Engine::Log::Error(SimpleClassName(typeid(T)) + ".Instance: the first lookup must run on the main thread.");
        return nullptr;
      }
      const std::string name = QualifiedClassName(typeid(T));
      Engine::SceneObject* o = Engine::World::Find(name);
      if (!o) o = Engine::World::CreateObject(name);
      Engine::World::DontDestroyOnLoad(o);
      // Set before AddComponent returns so an Awake that asks for Instance finds this one.
      inst = o->AddComponent<T>();
    }
    s_instance = inst;
    return inst;
  }
  static bool AppIsClosing() { return s_appIsClosing; }

 protected:
  KSingleton() { EnsureReset(); }
  void OnApplicationQuit() override { s_appIsClosing = true; }

 private:
  static void EnsureReset() {
    if (s_resetAdded) return;
    s_resetAdded = true;
    KFrameworkState::AddReset([] {
      std::lock_guard lock(s_syncobj);
      s_instance.Reset();
      s_appIsClosing = false;
    });
  }

  static inline Engine::Ref<T> s_instance;
  static inline std::recursive_mutex s_syncobj;
  static inline bool s_appIsClosing = false;
  static inline bool s_resetAdded = false;
};

}  // namespace Kavo
