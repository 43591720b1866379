/*
 * Turns resource paths and prefab names into engine assets, taking each from a per-kind cache when
 * it is there and from the engine otherwise. The synchronous loaders install the low-memory hook
 * and then share LoadKind; the async ones wait out a running purge and then call their synchronous
 * twin. A low-memory notice raises IsCalledLowMemory, empties the caches and starts the engine's
 * unload, whose completion lowers the flag and lets waiting loads go on. Caches, scratch slots and
 * flag are static, so all managers share them and the loaders work without one.
 */
#include "framework/assets/resource_manager.h"

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_framework_state.h"

namespace Kavo {

bool ResourceManager::IsCalledLowMemory = false;
std::map<std::string, ResourceManager::MaterialPtr> ResourceManager::_materials;
std::map<std::string, ResourceManager::SpritePtr> ResourceManager::_sprites;
std::map<std::string, ResourceManager::TexturePtr> ResourceManager::_textures;
std::map<std::string, ResourceManager::TemplatePtr> ResourceManager::_sceneObjects;
// Shared by the three name-based template loaders; each empties it before writing, so no text is
// carried into the next path.
std::ostringstream ResourceManager::_stringBuilder;
ResourceManager::MaterialPtr ResourceManager::_temp_material;
ResourceManager::SpritePtr ResourceManager::_temp_sprite;
ResourceManager::TexturePtr ResourceManager::_temp_texture;
ResourceManager::TemplatePtr ResourceManager::_temp_object;

namespace {

// The class-wide low-memory hook: the caches must empty on the notice even in a scene that
// places no ResourceManager. Forgotten by the engine's reset, so it is installed again after one.
bool s_hookInstalled = false;
// The initializer runs for its side effect: it registers ResetAll with the framework reset during
// static initialization, so no caller has to.
const bool s_resetRegistered = [] {
  KFrameworkState::AddReset([] { ResourceManager::ResetAll(); });
  return true;
}();

// Resumes on the main thread once `seconds` of real time have passed, checked once per frame.
struct WaitRealTime {
  double until;
  bool await_ready() const noexcept { return Engine::Time::UnscaledTime() >= until; }
  void await_suspend(std::coroutine_handle<> h) const { Poll(h, until); }
  static void Poll(std::coroutine_handle<> h, double until) {
    // The lambda holds the handle and the deadline by value, so it does not depend on the awaiter
    // object.
    Engine::MainThread::Post([h, until] {
      if (Engine::Time::UnscaledTime() >= until) {
        h.resume();
      } else {
        Poll(h, until);
      }
    });
  }
  void await_resume() const noexcept {}
};

// Returns the cached asset for the path, or loads it into the scratch slot and caches it. A miss
// leaves the slot null and adds no cache entry; a cache hit leaves the slot as it was.
template <class T>
std::shared_ptr<T> LoadKind(std::map<std::string, std::shared_ptr<T>>& cache, std::shared_ptr<T>& scratch,
                            const std::string& path, const char* kind, bool warn) {
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  // Templates come from scene files, the other kinds from the engine's resources.
  if constexpr (std::is_same_v<T, Engine::Template>) {
    scratch = Engine::SceneFiles::LoadTemplate(path);
  } else {
    scratch = Engine::Resources::Load<T>(path);
  }
  if (scratch) {
    cache[path] = scratch;
  } else {
    const std::string line = path + " is not find (" + kind + ")";
    if (warn) {
      Engine::Log::Warning(line);
    } else {
      Engine::Log::Info(line);
    }
  }
  return scratch;
}

}  // namespace

// Runs at the start of each synchronous load, so the flag lets only the first call after a reset
// subscribe.
void ResourceManager::EnsureLowMemoryHook() {
  if (s_hookInstalled) return;
  s_hookInstalled = true;
  Engine::Resources::OnLowMemory([] { OnLowMemory(); });
}

// Only drops the references; unlike Clear it does not ask the engine to unload the assets.
void ResourceManager::ResetAll() {
  _materials.clear();
  _sprites.clear();
  _textures.clear();
  _sceneObjects.clear();
  _temp_material.reset();
  _temp_sprite.reset();
  _temp_texture.reset();
  _temp_object.reset();
  _stringBuilder.str("");
  IsCalledLowMemory = false;
  s_hookInstalled = false;
}

ResourceManager::MaterialPtr ResourceManager::LoadMaterial(const std::string& path) {
  EnsureLowMemoryHook();
  return LoadKind(_materials, _temp_material, path, "Material", false);
}
ResourceManager::SpritePtr ResourceManager::LoadSprite(const std::string& path) {
  EnsureLowMemoryHook();
  return LoadKind(_sprites, _temp_sprite, path, "Sprite", false);
}
ResourceManager::TexturePtr ResourceManager::LoadTexture(const std::string& path) {
  EnsureLowMemoryHook();
  return LoadKind(_textures, _temp_texture, path, "Texture", false);
}
ResourceManager::TemplatePtr ResourceManager::LoadSceneObject(const std::string& path) { return LoadTemplateAt(path, true); }

// The warn argument only picks the log level of a miss: LoadSceneObject reports a warning, the
// name-based loaders an info line.
ResourceManager::TemplatePtr ResourceManager::LoadTemplateAt(const std::string& path, bool warn) {
  EnsureLowMemoryHook();
  return LoadKind(_sceneObjects, _temp_object, path, "GameObject", warn);
}

// The path is taken by value because the coroutine may suspend, and a reference to the caller's
// string could dangle by the time it resumes. The flag is tested again after each wait, so a
// longer purge simply costs more waits.
Engine::Task<ResourceManager::MaterialPtr> ResourceManager::LoadAsyncMaterial(std::string path) {
  while (IsCalledLowMemory) co_await WaitRealTime{Engine::Time::UnscaledTime() + _wait_resource_time};
  co_return LoadMaterial(path);
}
Engine::Task<ResourceManager::SpritePtr> ResourceManager::LoadAsyncSprite(std::string path) {
  while (IsCalledLowMemory) co_await WaitRealTime{Engine::Time::UnscaledTime() + _wait_resource_time};
  co_return LoadSprite(path);
}
Engine::Task<ResourceManager::TexturePtr> ResourceManager::LoadAsyncTexture(std::string path) {
  while (IsCalledLowMemory) co_await WaitRealTime{Engine::Time::UnscaledTime() + _wait_resource_time};
  co_return LoadTexture(path);
}
Engine::Task<ResourceManager::TemplatePtr> ResourceManager::LoadAsyncSceneObject(std::string path) {
  while (IsCalledLowMemory) co_await WaitRealTime{Engine::Time::UnscaledTime() + _wait_resource_time};
  co_return LoadSceneObject(path);
}

namespace {
// Splits at every underscore and keeps empty pieces, so there is at least one part: "" gives one
// empty part, "Shop_" gives "Shop" and "", "A_B_C" gives three.
std::vector<std::string> SplitUnderscore(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '_') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}
}  // namespace

ResourceManager::TemplatePtr ResourceManager::LoadTemplate_GUI(const std::string& name) {
  _stringBuilder.str("");
  auto parts = SplitUnderscore(name);
  // "Shop" has one part and "Shop_Main_2" has three, so both end here before any load is tried.
  if (parts.size() != 2) {
    Engine::Log::Info("It's wrong prefab Name!!");
    return nullptr;
  }
  _stringBuilder << GUI_PATH << parts[0] << "/" << name;
  const std::string path = _stringBuilder.str();
  _stringBuilder.str("");
  return LoadTemplateAt(path, false);
}

// The text before the first underscore names the folder: "Archer_Hit_2" becomes "EffectPrefab/3.
// Unit/Archer/Archer_Hit_2". Any number of parts is accepted, and a name without an underscore is
// its own folder.
ResourceManager::TemplatePtr ResourceManager::LoadTemplate_Unit(const std::string& effect_name) {
  _stringBuilder.str("");
  _stringBuilder << EFFECT_PATH_UNIT << SplitUnderscore(effect_name)[0] << "/" << effect_name;
  const std::string path = _stringBuilder.str();
  _stringBuilder.str("");
  return LoadTemplateAt(path, false);
}

ResourceManager::TemplatePtr ResourceManager::LoadTemplate_Enemy(const std::string& effect_name) {
  _stringBuilder.str("");
  _stringBuilder << EFFECT_PATH_ENEMY << SplitUnderscore(effect_name)[0] << "/" << effect_name;
  const std::string path = _stringBuilder.str();
  _stringBuilder.str("");
  return LoadTemplateAt(path, false);
}

// A null transform creates the clone without a parent. Repeated calls for one path clone the same
// cached template.
Engine::SceneObject* ResourceManager::CreateSceneObject(const std::string& path, Engine::Transform* tr) {
  TemplatePtr tmpl = LoadSceneObject(path);
  if (!tmpl) return nullptr;
  return Engine::Instantiate(*tmpl, tr ? tr->Owner() : nullptr, false);
}

bool ResourceManager::IsCachedSprite(const std::string& path) { return _sprites.count(path) > 0; }
int ResourceManager::CachedCount() {
  return static_cast<int>(_materials.size() + _sprites.size() + _textures.size() + _sceneObjects.size());
}

// Materials, sprites and textures are unloaded one by one before their maps are cleared, since the
// maps supply the pointers. Templates are only released; a forced clear also empties the scene
// files' template cache and starts the engine-wide unload.
void ResourceManager::Clear(bool is_force) {
  for (auto& [p, m] : _materials) Engine::Resources::Unload(m);
  for (auto& [p, s] : _sprites) Engine::Resources::Unload(s);
  for (auto& [p, t] : _textures) Engine::Resources::Unload(t);
  _materials.clear();
  _sprites.clear();
  _textures.clear();
  _sceneObjects.clear();
  // The scratch slots would otherwise keep the last asset of each kind alive through the purge.
  _temp_material.reset();
  _temp_sprite.reset();
  _temp_texture.reset();
  _temp_object.reset();
  if (is_force) {
    Engine::SceneFiles::ClearTemplateCache();
    Engine::Task<int> unload = Engine::Resources::UnloadUnusedAssets();
    unload.OnDone([] { OnClearMemory(); });
  }
}

// The class-wide hook and each enabled manager's listener both lead here, so one notice can arrive
// several times; the flag turns the repeats into no-ops while the purge runs.
void ResourceManager::OnLowMemory() {
  if (IsCalledLowMemory) return;
  // Raised before Clear because the unload's completion lowers it; raised afterwards, it would
  // stay up if that completion had already run.
  IsCalledLowMemory = true;
  Clear(true);
}

void ResourceManager::OnClearMemory() { IsCalledLowMemory = false; }

void ResourceManager::Awake() {
  EnsureLowMemoryHook();
  Clear(false);
}

// The class-wide hook already answers the notice; the component's own subscription is kept for
// the lifetime rule the scene composition expects (active managers listen, inactive ones do not).
void ResourceManager::OnEnable() {
  _lowMemoryListener = Engine::Resources::OnLowMemory([] { OnLowMemory(); });
}

// Zero stands for no subscription, so a repeated disable removes nothing.
void ResourceManager::OnDisable() {
  if (_lowMemoryListener) Engine::Resources::RemoveLowMemoryListener(_lowMemoryListener);
  _lowMemoryListener = 0;
}

MB_REGISTER_TYPE(Kavo::ResourceManager, "Kavo.ResourceManager");

}  // namespace Kavo
