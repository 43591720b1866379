/*
 * Loads, caches and instantiates named assets on top of the engine's resources module.
 * KAssetManager finds or makes a KAsset, has it load a template when needed, and lets it clone
 * that template into the scene. The cache and the default type sit in one static state that the
 * framework's reset clears. Asynchronous paths wait through coroutines, and NextDrain resumes them
 * from the main thread's queue.
 */
#include "framework/assets/k_asset.h"

#include "engine/core/main_thread.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_logger.h"

namespace Kavo {
namespace {

struct ManagerState {
  std::map<std::string, KAssetPtr> cachingAssets;
  eAssetType defaultType = eAssetType::EngineResources;
};

// The reset hook is added once, on first use, and after s_state exists, so a reset finds the state
// already built.
ManagerState& State() {
  static ManagerState s_state;
  static const bool s_registered = [] {
    KFrameworkState::AddReset([] { KAssetManager::Reset(); });
    return true;
  }();
  (void)s_registered;
  return s_state;
}

}  // namespace

void KAsset::NextDrain::await_suspend(std::coroutine_handle<> h) const {
  Engine::MainThread::Post([h] { h.resume(); });
}

// `kind` must not be null, but may be empty to skip the typed lookup. A typed load that finds
// nothing also falls through to LoadAny.
std::shared_ptr<Engine::Asset> KAsset::LoadEngineResource(const char* kind) const {
  if (*kind && Engine::Resources::HasLoader(kind)) {
    if (auto found = Engine::Resources::Load(_assetName, kind)) return found;
  }
  return Engine::Resources::LoadAny(_assetName);
}

void KAsset::RaiseSceneObjectLoaded(const std::shared_ptr<Engine::Asset>& result) {
  KEventHandler::ExecuteEvent(KEvents::OnSceneObjectAssetLoaded, result);
}

// An asset that is not loaded or is of another asset type gives null, while loaded content that is
// not a template with a root throws.
Engine::SceneObject* KAsset::Instantiate(Engine::Vec3 pos, Engine::Quat rot, Engine::SceneObject* parent) {
  if (!_implAsset) return nullptr;
  if (_assetType != eAssetType::EngineResources && _assetType != eAssetType::KBinary) return nullptr;
  auto* tmpl = dynamic_cast<Engine::Template*>(_implAsset.get());
  if (!tmpl || !tmpl->root)
    throw KInvalidCastException("Unable to cast object of type '" + std::string(_implAsset->AssetType()) +
                                "' to type 'SceneObject'.");
  Engine::SceneObject* clone = Engine::Instantiate(*tmpl, parent);
  if (!clone) return nullptr;
  clone->GetTransform()->SetPosition(pos);
  clone->GetTransform()->SetRotation(rot);
  // A KBinary clone is switched on whatever state its template had; an EngineResources clone keeps
  // the template's.
  if (_assetType == eAssetType::KBinary) clone->SetActive(true);
  return clone;
}

Engine::Task<Engine::SceneObject*> KAsset::InstantiateAsync(Engine::Vec3 pos, Engine::Quat rot, Engine::SceneObject* parent) {
  if (_assetType != eAssetType::EngineResources && _assetType != eAssetType::KBinary) co_return nullptr;
  try {
    // Unlike the direct call, a std::exception thrown here is logged with the asset's name and the
    // caller gets null.
    co_return Instantiate(pos, rot, parent);
  } catch (const std::exception& e) {
    KLogger::WriteError(std::string_view("[KAsset][{0}]{1}"), _assetName, std::string(e.what()));
  }
  co_return nullptr;
}

Engine::Task<void> KAsset::DownloadAllAssets(std::vector<std::string>) { co_await NextDrain{}; }

eAssetType KAssetManager::DefaultAssetType() { return State().defaultType; }
void KAssetManager::SetDefaultAssetType(eAssetType type) { State().defaultType = type; }

// Only drops the cache's references, without calling Release; handles held elsewhere keep their
// assets alive.
void KAssetManager::Reset() {
  auto& s = State();
  s.cachingAssets.clear();
  s.defaultType = eAssetType::EngineResources;
}

// The name alone is the cache key, so asset_type counts only for the first caching request of a
// name. Without caching the cache is neither read nor filled, and each call makes a new, separate
// asset.
KAssetPtr KAssetManager::GetAsset(eAssetType asset_type, const std::string& assetName, bool caching) {
  auto& cache = State().cachingAssets;
  if (caching) {
    auto it = cache.find(assetName);
    if (it != cache.end()) return it->second;
  }
  auto asset = std::make_shared<KAsset>(asset_type, assetName);
  if (caching) cache[assetName] = asset;
  return asset;
}

bool KAssetManager::IsCached(const std::string& assetName) { return State().cachingAssets.count(assetName) > 0; }

void KAssetManager::ReleaseAsset(const std::string& assetName) { GetAsset(assetName, false)->Release(); }

void KAssetManager::ReleaseCachingAssets() {
  auto& cache = State().cachingAssets;
  // Release comes before the clear so that other holders of these assets see them released too,
  // and the cache holds no reference when the unloading starts.
  for (auto& [name, asset] : cache) asset->Release();
  cache.clear();
  // Not awaited: the engine finishes the unloading at its next main-thread drain.
  (void)Engine::Resources::UnloadUnusedAssets();
}

Engine::SceneObject* KAssetManager::Instantiate(eAssetType asset_type, const std::string& assetName, Engine::Vec3 pos,
                                                Engine::Quat rot, Engine::SceneObject* parent) {
  if (assetName.empty()) return nullptr;
  KAssetPtr asset = GetAsset(asset_type, assetName, false);
  if (!asset->IsLoaded()) asset->Load<Engine::Template>();
  return asset->Instantiate(pos, rot, parent);
}

Engine::Task<Engine::SceneObject*> KAssetManager::InstantiateAsync(eAssetType asset_type, std::string assetName,
                                                                   Engine::Vec3 pos, Engine::Quat rot,
                                                                   Engine::SceneObject* parent, bool caching) {
  if (assetName.empty()) co_return nullptr;
  // Only a handle on the parent crosses the wait: it may be destroyed meanwhile.
  Engine::Ref<Engine::SceneObject> parentRef(parent);
  // An empty handle can mean that no parent was given or that it has been destroyed. This flag
  // tells them apart: the first still makes a clone, the second gives null.
  const bool hadParent = parent != nullptr;
  KAssetPtr asset = GetAsset(asset_type, assetName, caching);
  if (!asset->IsLoaded()) {
    // The task is a named local, so it lives in the coroutine's frame until the load has finished.
    Engine::Task<std::shared_ptr<Engine::Template>> load = asset->LoadAsync<Engine::Template>();
    auto awaiter = load.operator co_await();
    co_await awaiter;
  }
  if (hadParent && !parentRef) co_return nullptr;
  Engine::Task<Engine::SceneObject*> make = asset->InstantiateAsync(pos, rot, parentRef.Get());
  auto awaiter = make.operator co_await();
  co_return co_await awaiter;
}

Engine::Task<void> KAssetManager::DownloadAllAssets(std::optional<std::vector<std::string>> downloadAssetKeys) {
  // No list finishes at once, whereas an empty list still waits for a main-thread drain.
  if (!downloadAssetKeys) co_return;
  Engine::Task<void> download = KAsset::DownloadAllAssets(std::move(*downloadAssetKeys));
  auto awaiter = download.operator co_await();
  co_await awaiter;
}

}  // namespace Kavo
