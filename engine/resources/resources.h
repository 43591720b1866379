#pragma once
// Loading engine resources by path without extension under assets/Resources (and the overlay
// root). Each asset type registers a loader for its file extensions; loaded assets are shared and
// cached by (type, path), so unloading drops the cache's hold but never frees what a live object
// still uses. Main thread only, except the file work of asynchronous loads.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/reflect/asset.h"

namespace Engine {

// Thrown by a loader when a file exists but is not of its asset type (a JSON file that is a
// template, not an animator controller); an untyped load then tries the next loader quietly.
class AssetKindMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds an asset from a file. Throws (any std::exception) for a corrupt file; the message ends
// up in the log and the load yields null.
using AssetLoader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file, const std::string& resourcePath)>;

struct AssetLoaderOptions {
  // The loader touches no main-thread state, so asynchronous loads run it on a worker thread.
  bool workerSafe = false;
};

class Resources {
 public:
  // Registers (or replaces) the loader of an asset type; extensions are tried in order (".png").
  static void RegisterLoader(const std::string& assetType, std::vector<std::string> extensions, AssetLoader loader,
                             AssetLoaderOptions options = {});
  static bool HasLoader(const std::string& assetType);

  // The asset of the given type at `path`, or null (a miss is logged, a corrupt file is logged as
  // an error). Repeated loads return the same object while it is loaded.
  static std::shared_ptr<Asset> Load(const std::string& path, const std::string& assetType);
  // Any asset at `path`, whatever its type (loaders tried in registration order).
  static std::shared_ptr<Asset> LoadAny(const std::string& path);
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path) {
    return std::dynamic_pointer_cast<T>(Load(path, T::kAssetType));
  }

  // Loads without blocking the frame: the file work runs on a worker when the loader allows it,
  // else on the main thread at the next drain of the main-thread queue. A cached asset completes
  // at once.
  static Task<std::shared_ptr<Asset>> LoadAsync(std::string path, std::string assetType);
  template <class T>
  static Task<std::shared_ptr<T>> LoadAsync(std::string path) {
    // Named task and awaiter: this compiler (GCC 12) may destroy a temporary awaiter that owns
    // shared state twice when it sits in a variable's initializer.
    Task<std::shared_ptr<Asset>> untyped = LoadAsync(std::move(path), std::string(T::kAssetType));
    auto awaiter = untyped.operator co_await();
    std::shared_ptr<Asset> asset = co_await awaiter;
    co_return std::dynamic_pointer_cast<T>(asset);
  }

  // Drops the cache's hold on one asset; holders keep theirs, the next load reads the file again
  // unless a holder still has it.
  static void Unload(const std::shared_ptr<Asset>& asset);
  // Drops every cached asset nothing else holds. The task finishes at the next drain of the
  // main-thread queue (frame step 7) with the number of assets dropped.
  static Task<int> UnloadUnusedAssets();

  // Low-memory notice: raised by the platform layer (the operating system's event) and by tests.
  using ListenerId = int;
  static ListenerId OnLowMemory(std::function<void()> listener);
  static void RemoveLowMemoryListener(ListenerId id);
  static void RaiseLowMemory();

  // Introspection for tests and diagnostics.
  static bool IsCached(const std::string& path, const std::string& assetType);
  static int CachedCount();
  // How many times a file was actually read by a loader since the last reset.
  static int FileLoadCount();

  // Forgets cached assets and listeners; loaders (static registrations) stay.
  static void Reset();
};

// Registers a loader from a static object in a module's source file.
struct AssetLoaderRegistration {
  AssetLoaderRegistration(const std::string& assetType, std::vector<std::string> extensions, AssetLoader loader,
                          AssetLoaderOptions options = {}) {
    Resources::RegisterLoader(assetType, std::move(extensions), std::move(loader), options);
  }
};

}  // namespace Engine
