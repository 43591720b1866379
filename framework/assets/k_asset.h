#pragma once
// KAsset and KAssetManager: the framework's name-based entry point for loading engine assets and
// for creating scene objects from object templates, at once or as tasks. Only the engine-resources
// type loads anything; the other asset types are the places where further back ends plug in.
// The manager may keep assets in a cache keyed by name.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <boost/describe/enum.hpp>

#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/math/math.h"
#include "engine/reflect/asset.h"
#include "engine/scene_io/scene_files.h"

namespace Kavo {

enum class eAssetType : std::int32_t {
  AddressableAsset = 0,
  EngineResources = 1,
  AssetBundle = 2,
  KBinary = 3,
  RawBinary = 4,
  Text = 5,
  Json = 6,
  Xml = 7,
  Max = 8,
};
BOOST_DESCRIBE_ENUM(eAssetType, AddressableAsset, EngineResources, AssetBundle, KBinary, RawBinary, Text, Json, Xml, Max)

// A loaded object of another type than the one asked for.
class KInvalidCastException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KAsset {
 public:
  KAsset(eAssetType asset_type, std::string asset_name) : _assetType(asset_type), _assetName(std::move(asset_name)) {}

  eAssetType AssetType() const { return _assetType; }
  const std::string& AssetName() const { return _assetName; }
  bool IsLoaded() const { return static_cast<bool>(_implAsset); }
  const std::shared_ptr<Engine::Asset>& ImplAsset() const { return _implAsset; }

  // Loads now. Throws KInvalidCastException when the loaded object is not exactly a T.
  template <class T>
  std::shared_ptr<T> Load() {
    if (_assetType != eAssetType::EngineResources) return Finish<T>(nullptr);
    _implAsset = LoadEngineResource(KindOf<T>());
    return Finish<T>(_implAsset);
  }
  // Loads through the engine's asynchronous path; a wrong type faults the task.
  template <class T>
  Engine::Task<std::shared_ptr<T>> LoadAsync() {
    if (_assetType != eAssetType::EngineResources) co_return Finish<T>(nullptr);
    co_await NextDrain();
    _implAsset = LoadEngineResource(KindOf<T>());
    co_return Finish<T>(_implAsset);
  }

  // Clones the loaded template at `pos`/`rot` under `parent`; null when nothing is loaded.
  Engine::SceneObject* Instantiate(Engine::Vec3 pos = {0, 0, 0}, Engine::Quat rot = {1, 0, 0, 0},
                                   Engine::SceneObject* parent = nullptr);
  // The same as a task that never faults: a failure is logged and gives null.
  Engine::Task<Engine::SceneObject*> InstantiateAsync(Engine::Vec3 pos = {0, 0, 0}, Engine::Quat rot = {1, 0, 0, 0},
                                                      Engine::SceneObject* parent = nullptr);

  float GetLoadProgress() const { return 0; }
  bool IsLoadDone() const { return false; }
  void Release() {}

  static bool AddressableResourceExists(const std::string&) { return false; }
  static Engine::Task<void> DownloadAllAssets(std::vector<std::string> keys);
  static float GetDownloadPercent() { return 0; }

  // Resumes on the main thread at the next drain of its queue.
  struct NextDrain {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
  };

 private:
  // The engine type name of T, or empty for the asset base (any type).
  template <class T>
  static const char* KindOf() {
    if constexpr (requires { T::kAssetType; }) {
      return T::kAssetType;
    } else {
      return "";
    }
  }
  // The resource of the wanted kind when there is one, else whatever lies at the path (so that a
  // file of another kind is reported as a wrong type, not as missing).
  std::shared_ptr<Engine::Asset> LoadEngineResource(const char* kind) const;
  static void RaiseSceneObjectLoaded(const std::shared_ptr<Engine::Asset>& result);

  template <class T>
  std::shared_ptr<T> Finish(const std::shared_ptr<Engine::Asset>& loaded) {
    std::shared_ptr<T> result;
    if (loaded) {
      if (typeid(*loaded) != typeid(T))
        throw KInvalidCastException("Unable to cast object of type '" + std::string(loaded->AssetType()) + "' to type '" +
                                    typeid(T).name() + "'.");
      result = std::static_pointer_cast<T>(loaded);
    }
    // Scene-object templates announce themselves, also when nothing was found.
    if constexpr (std::is_base_of_v<T, Engine::Template>) RaiseSceneObjectLoaded(loaded);
    return result;
  }

  eAssetType _assetType;
  std::string _assetName;
  std::shared_ptr<Engine::Asset> _implAsset;
};

using KAssetPtr = std::shared_ptr<KAsset>;

class KAssetManager {
 public:
  // The type of every overload without a type argument. Start-up sets it to engine resources so
  // that the head-up display and the sound manager's async effects find their assets.
  static eAssetType DefaultAssetType();
  static void SetDefaultAssetType(eAssetType type);

  static KAssetPtr GetAsset(eAssetType asset_type, const std::string& assetName, bool caching);
  static KAssetPtr GetAsset(const std::string& assetName, bool caching) { return GetAsset(DefaultAssetType(), assetName, caching); }

  template <class T>
  static std::shared_ptr<T> Load(eAssetType asset_type, const std::string& assetName, bool caching) {
    return GetAsset(asset_type, assetName, caching)->Load<T>();
  }
  template <class T>
  static std::shared_ptr<T> Load(const std::string& assetName, bool caching) {
    return Load<T>(DefaultAssetType(), assetName, caching);
  }
  template <class T>
  static Engine::Task<std::shared_ptr<T>> LoadAsync(eAssetType asset_type, std::string assetName, bool caching) {
    KAssetPtr asset = GetAsset(asset_type, assetName, caching);
    Engine::Task<std::shared_ptr<T>> load = asset->LoadAsync<T>();
    auto awaiter = load.operator co_await();
    co_return co_await awaiter;
  }
  template <class T>
  static Engine::Task<std::shared_ptr<T>> LoadAsync(std::string assetName, bool caching) {
    return LoadAsync<T>(DefaultAssetType(), std::move(assetName), caching);
  }

  static void ReleaseAsset(const std::string& assetName);
  static void ReleaseCachingAssets();
  static bool IsCached(const std::string& assetName);

  static Engine::SceneObject* Instantiate(eAssetType asset_type, const std::string& assetName, Engine::Vec3 pos,
                                          Engine::Quat rot, Engine::SceneObject* parent);
  template <class T>
  static T* Instantiate(eAssetType asset_type, const std::string& assetName, Engine::Vec3 pos, Engine::Quat rot,
                        Engine::SceneObject* parent) {
    return ComponentOf<T>(Instantiate(asset_type, assetName, pos, rot, parent));
  }
  template <class T>
  static T* Instantiate(eAssetType asset_type, const std::string& assetName) {
    return Instantiate<T>(asset_type, assetName, {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr);
  }
  template <class T>
  static T* Instantiate(const std::string& assetName, Engine::Vec3 pos, Engine::Quat rot, Engine::SceneObject* parent) {
    return Instantiate<T>(DefaultAssetType(), assetName, pos, rot, parent);
  }
  template <class T>
  static T* Instantiate(const std::string& assetName) {
    return Instantiate<T>(DefaultAssetType(), assetName);
  }

  static Engine::Task<Engine::SceneObject*> InstantiateAsync(eAssetType asset_type, std::string assetName, Engine::Vec3 pos,
                                                             Engine::Quat rot, Engine::SceneObject* parent, bool caching);
  static Engine::Task<Engine::SceneObject*> InstantiateAsync(eAssetType asset_type, std::string assetName) {
    return InstantiateAsync(asset_type, std::move(assetName), {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr, false);
  }
  static Engine::Task<Engine::SceneObject*> InstantiateAsync(std::string assetName, Engine::Vec3 pos, Engine::Quat rot,
                                                             Engine::SceneObject* parent, bool caching) {
    return InstantiateAsync(DefaultAssetType(), std::move(assetName), pos, rot, parent, caching);
  }
  static Engine::Task<Engine::SceneObject*> InstantiateAsync(std::string assetName) {
    return InstantiateAsync(DefaultAssetType(), std::move(assetName));
  }

  template <class T>
  static Engine::Task<T*> InstantiateAsync(eAssetType asset_type, std::string assetName, Engine::Vec3 pos, Engine::Quat rot,
                                           Engine::SceneObject* parent, bool caching) {
    Engine::Task<Engine::SceneObject*> make = InstantiateAsync(asset_type, std::move(assetName), pos, rot, parent, caching);
    auto awaiter = make.operator co_await();
    Engine::SceneObject* o = co_await awaiter;
    co_return ComponentOf<T>(o);
  }
  template <class T>
  static Engine::Task<T*> InstantiateAsync(eAssetType asset_type, std::string assetName) {
    return InstantiateAsync<T>(asset_type, std::move(assetName), {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr, false);
  }
  template <class T>
  static Engine::Task<T*> InstantiateAsync(std::string assetName, Engine::Vec3 pos, Engine::Quat rot,
                                           Engine::SceneObject* parent, bool caching) {
    return InstantiateAsync<T>(DefaultAssetType(), std::move(assetName), pos, rot, parent, caching);
  }
  template <class T>
  static Engine::Task<T*> InstantiateAsync(std::string assetName) {
    return InstantiateAsync<T>(DefaultAssetType(), std::move(assetName));
  }

  // A missing list completes at once; a list completes after one yield and downloads nothing.
  static Engine::Task<void> DownloadAllAssets(std::optional<std::vector<std::string>> downloadAssetKeys);
  static float GetDownloadPercent() { return 0; }

  static void Reset();

 private:
  template <class T>
  static T* ComponentOf(Engine::SceneObject* o) {
    if (!o) return nullptr;
    if constexpr (std::is_same_v<T, Engine::SceneObject>) {
      return o;
    } else {
      return o->GetComponent<T>();
    }
  }
};

}  // namespace Kavo
