/*
 * Keeps the scenes in a map by name and switches between them in a routine that covers the screen,
 * swaps the active objects and uncovers it. Awake fills the map and Start then asks for the
 * entrance scene. ChangeScene looks up the name, drops a request for a scene already on its way in
 * and otherwise starts ChangeRoutine, which lists its target in _changing until it ends. Which
 * scene is current is stored by KScene, not here.
 */
#include "game/shell/k_scene_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/k_framework_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(KSceneManager, "Kavo.Mossbrick.KSceneManager");
MB_METHOD_PARAMS(KSceneManager, ChangeScene, "sceneName");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { KSceneManager::ResetClassState(); }), true);
}

void KSceneManager::Awake() {
  s_instance = this;
  for (KScene* scene : {Scene_Enterance.Get(), Scene_Lobby.Get(), Scene_Quiz.Get()})
    if (scene) AddScene(scene);
  _startScene = Scene_Enterance;
}

void KSceneManager::Start() {
  if (KScene* start = _startScene.Get()) ChangeScene(start->Name());
}

void KSceneManager::OnDestroy() {
  // Destroying a manager that is not the registered one must leave the registered one in place.
  if (s_instance.Get() == this) s_instance.Reset();
  KObject::OnDestroy();
}

void KSceneManager::AddScene(KScene* scene) {
  if (!scene) return;
  _scenes[scene->Name()] = scene;
}

void KSceneManager::RemoveScene(KScene* scene) {
  if (!scene) return;
  // The entry is found by the present name, so the scene must still carry the name it was added
  // under.
  _scenes.erase(scene->Name());
  Engine::World::Destroy(scene->Owner());
}

KScene* KSceneManager::FindScene(const std::string& key) const {
  auto it = _scenes.find(key);
  return it == _scenes.end() ? nullptr : it->second.Get();
}

KScene* KSceneManager::GetFirstScene() const {
  for (auto& [name, scene] : _scenes)
    if (scene) return scene.Get();
  return nullptr;
}

bool KSceneManager::IsChangingTo(const std::string& sceneName) const {
  KScene* scene = FindScene(sceneName);
  return scene && _changing.contains(scene->Id());
}

void KSceneManager::ChangeScene(const std::string& sceneName) {
  KScene* scene = FindScene(sceneName);
  if (!scene) return;
  if (_changing.contains(scene->Id())) return;
  ShellHooks::CloseBoxes();
  StartRoutine(ChangeRoutine(scene));
}

// The scene comes as a Ref because it can be destroyed while the routine waits.
Engine::Routine KSceneManager::ChangeRoutine(Engine::Ref<KScene> scene) {
  if (scene.Get() == KScene::Current()) {
    scene->Owner()->SetActive(true);
    co_return;
  }
  // Saved now so that the entry can still be found when the scene itself is gone.
  const Engine::ObjectId id = scene.Id();
  _changing.insert(id);
  // The entry must go whichever way the routine ends, also when it is stopped; the manager may
  // be gone by then, so it is reached through a handle.
  struct Leave {
    Engine::Ref<KSceneManager> self;
    Engine::ObjectId id;
    ~Leave() {
      // Erases through an iterator because erasing a multiset by value would remove every entry
      // with this id, not just one.
      if (KSceneManager* m = self.Get())
        if (auto it = m->_changing.find(id); it != m->_changing.end()) m->_changing.erase(it);
    }
  } leave{Engine::Ref<KSceneManager>(this), id};

  if (!FadeFirstScene && !KScene::Current()) {
    KScene::SetCurrent(scene.Get());
    scene->Owner()->SetActive(true);
    co_return;
  }
  co_await ShellHooks::FadeIn(kFadeInSeconds);
  if (!scene) co_return;
  // The old scene goes inactive while it is still the current one; only then is the new one
  // recorded and activated, so teardown comes before setup.
  if (KScene* current = KScene::Current()) current->Owner()->SetActive(false);
  KScene::SetCurrent(scene.Get());
  scene->Owner()->SetActive(true);
  co_await Engine::WaitSeconds{kHoldSeconds};
  co_await ShellHooks::FadeOut(kFadeOutSeconds);
}

}  // namespace Kavo::Mossbrick
