#include "engine/resources/resources.h"

#include <cerrno>
#include <cstdio>
#include <map>

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define MB_POSIX_FILES 1
#endif
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/resources/text_asset.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

struct LoaderEntry {
  std::string type;
  std::vector<std::string> extensions;
  AssetLoader loader;
  AssetLoaderOptions options;
};

// The cache keeps a strong hold until unloaded and a weak one for identity: a load after an
// Unload returns the object a holder still has rather than a second copy.
struct CacheEntry {
  std::shared_ptr<Asset> strong;
  std::weak_ptr<Asset> weak;
};

struct ResourceState {
  std::map<std::pair<std::string, std::string>, CacheEntry> cache;  // (type, path)
  std::map<int, std::function<void()>> lowMemoryListeners;
  int nextListener = 1;
  int fileLoads = 0;
};

// Loaders are static registrations and survive Reset; keep them apart from the resettable state.
std::vector<LoaderEntry>& Loaders() {
  static std::vector<LoaderEntry> loaders;
  return loaders;
}

ResourceState& S() {
  static ResourceState s;
  return s;
}

const LoaderEntry* FindLoader(const std::string& type) {
  for (auto& l : Loaders())
    if (l.type == type) return &l;
  return nullptr;
}

fs::path FindFile(const std::string& path, const LoaderEntry& loader) {
  for (const auto& ext : loader.extensions) {
    fs::path found = Paths::FindResource(path, {ext.c_str()});
    if (!found.empty()) return found;
  }
  return {};
}

std::shared_ptr<Asset> Cached(const std::string& type, const std::string& path) {
  auto it = S().cache.find({type, path});
  if (it == S().cache.end()) return nullptr;
  if (it->second.strong) return it->second.strong;
  if (auto alive = it->second.weak.lock()) {
    it->second.strong = alive;
    return alive;
  }
  S().cache.erase(it);
  return nullptr;
}

void Store(const std::string& type, const std::string& path, const std::shared_ptr<Asset>& asset) {
  S().cache[{type, path}] = CacheEntry{asset, asset};
}

// Runs a loader and turns its failures into a message; `kindMismatch` reports the quiet case.
struct LoadOutcome {
  std::shared_ptr<Asset> asset;
  std::string error;
  bool kindMismatch = false;
};

LoadOutcome RunLoader(const LoaderEntry& loader, const fs::path& file, const std::string& path) {
  LoadOutcome out;
  try {
    out.asset = loader.loader(file, path);
    if (!out.asset) out.error = "the loader produced nothing";
  } catch (const AssetKindMismatch& e) {
    out.kindMismatch = true;
    out.error = e.what();
  } catch (const std::exception& e) {
    out.error = e.what();
  } catch (...) {
    out.error = "unknown failure";
  }
  if (out.asset) out.asset->path = path;
  return out;
}

std::shared_ptr<Asset> Finish(const LoaderEntry& loader, const std::string& path, const fs::path& file,
                              LoadOutcome out) {
  if (!out.asset) {
    Log::Error("Resources: cannot load " + std::string(loader.type) + " '" + path + "' from " + file.string() + ": " +
               out.error);
    return nullptr;
  }
  // Another load of the same asset may have finished while this one ran on a worker.
  if (auto existing = Cached(loader.type, path)) return existing;
  Store(loader.type, path, out.asset);
  return out.asset;
}

class ResourcesService : public EngineService {
 public:
  void Reset() override { Resources::Reset(); }
};

struct ServiceInstaller {
  ServiceInstaller() {
    static ResourcesService* service = new ResourcesService();
    World::AddService(service);
  }
} s_serviceInstaller;

// The file's bytes in one allocation, read straight into the text (no stream buffer in
// between): one read for a file that is not changed while it is read.
std::string ReadWholeFile(const fs::path& file) {
  std::string text;
  std::size_t filled = 0;
#if defined(MB_POSIX_FILES)
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the file");
  struct stat info {};
  // A file that tells its size is read up to that size; one that does not (size 0) to its end.
  const bool sized = ::fstat(fd, &info) == 0 && info.st_size > 0;
  text.resize(sized ? static_cast<std::size_t>(info.st_size) : 4096);
  bool failed = false;
  while (true) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == text.size()) {
      if (sized) break;
      text.resize(text.size() * 2);
    }
  }
  ::close(fd);
  if (failed) throw std::runtime_error("cannot read the file");
#else
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.string().c_str(), "rb"), &std::fclose);
  if (!in) throw std::runtime_error("cannot open the file");
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  text.resize(ec ? 4096 : static_cast<std::size_t>(size) + 1);
  while (true) {
    filled += std::fread(text.data() + filled, 1, text.size() - filled, in.get());
    if (filled < text.size()) break;
    text.resize(text.size() * 2);
  }
  if (std::ferror(in.get())) throw std::runtime_error("cannot read the file");
#endif
  text.resize(filled);
  return text;
}

std::shared_ptr<Asset> LoadTextAsset(const fs::path& file, const std::string&) {
  auto asset = std::make_shared<TextAsset>();
  asset->SetText(ReadWholeFile(file));
  return asset;
}

// Scene files name assets by type and path; they resolve through the same cache.
const bool s_resolverInstalled = [] {
  SetAssetResolver([](const std::string& type, const std::string& path) { return Resources::Load(path, type); });
  return true;
}();

AssetLoaderRegistration s_textLoader(TextAsset::kAssetType, {".txt", ".json", ".tsv", ".csv", ".bytes", ".xml"},
                                     LoadTextAsset, {.workerSafe = true});

}  // namespace

void Resources::RegisterLoader(const std::string& assetType, std::vector<std::string> extensions, AssetLoader loader,
                               AssetLoaderOptions options) {
  for (auto& l : Loaders()) {
    if (l.type == assetType) {
      l = LoaderEntry{assetType, std::move(extensions), std::move(loader), options};
      return;
    }
  }
  Loaders().push_back(LoaderEntry{assetType, std::move(extensions), std::move(loader), options});
}

bool Resources::HasLoader(const std::string& assetType) { return FindLoader(assetType) != nullptr; }

std::shared_ptr<Asset> Resources::Load(const std::string& path, const std::string& assetType) {
  if (auto cached = Cached(assetType, path)) return cached;
  const LoaderEntry* loader = FindLoader(assetType);
  if (!loader) {
    Log::Error("Resources: no loader for the asset type " + assetType + " (loading '" + path + "')");
    return nullptr;
  }
  const fs::path file = FindFile(path, *loader);
  if (file.empty()) {
    Log::Info("Resources: no " + assetType + " at '" + path + "'");
    return nullptr;
  }
  ++S().fileLoads;
  return Finish(*loader, path, file, RunLoader(*loader, file, path));
}

std::shared_ptr<Asset> Resources::LoadAny(const std::string& path) {
  for (const auto& [key, entry] : S().cache) {
    if (key.second != path) continue;
    if (auto cached = Cached(key.first, path)) return cached;
  }
  // Copy: a loader may register another loader.
  const auto loaders = Loaders();
  for (const auto& loader : loaders) {
    const fs::path file = FindFile(path, loader);
    if (file.empty()) continue;
    ++S().fileLoads;
    LoadOutcome out = RunLoader(loader, file, path);
    if (out.kindMismatch) continue;
    return Finish(loader, path, file, std::move(out));
  }
  Log::Info("Resources: nothing at '" + path + "'");
  return nullptr;
}

Task<std::shared_ptr<Asset>> Resources::LoadAsync(std::string path, std::string assetType) {
  if (auto cached = Cached(assetType, path)) co_return cached;
  const LoaderEntry* found = FindLoader(assetType);
  if (!found) {
    Log::Error("Resources: no loader for the asset type " + assetType + " (loading '" + path + "')");
    co_return nullptr;
  }
  const LoaderEntry loader = *found;
  const fs::path file = FindFile(path, loader);
  if (file.empty()) {
    Log::Info("Resources: no " + assetType + " at '" + path + "'");
    co_return nullptr;
  }
  ++S().fileLoads;
  LoadOutcome out;
  if (loader.options.workerSafe) {
    // The job lives in shared state that both threads hold; the worker only fills it in.
    struct Job {
      LoaderEntry loader;
      fs::path file;
      std::string path;
      LoadOutcome out;
    };
    struct OnWorker {
      std::shared_ptr<Job> job;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) const {
        WorkerPool::Post([job = job, h] {
          job->out = RunLoader(job->loader, job->file, job->path);
          MainThread::Post([h] { h.resume(); });
        });
      }
      void await_resume() const noexcept {}
    };
    auto job = std::make_shared<Job>(Job{loader, file, path, {}});
    // A named awaiter: this compiler (GCC 12) may destroy a temporary awaiter that owns
    // something twice.
    OnWorker hop{job};
    co_await hop;
    out = std::move(job->out);
  } else {
    // Main-thread loaders (textures need the renderer) run at the next drain so the caller's
    // frame is not held up.
    struct NextDrain {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) const { MainThread::Post([h] { h.resume(); }); }
      void await_resume() const noexcept {}
    };
    co_await NextDrain{};
    out = RunLoader(loader, file, path);
  }
  co_return Finish(loader, path, file, std::move(out));
}

void Resources::Unload(const std::shared_ptr<Asset>& asset) {
  if (!asset) return;
  for (auto& [key, entry] : S().cache)
    if (entry.strong == asset) entry.strong.reset();
}

Task<int> Resources::UnloadUnusedAssets() {
  int dropped = 0;
  for (auto it = S().cache.begin(); it != S().cache.end();) {
    auto& entry = it->second;
    if (entry.strong && entry.strong.use_count() == 1) entry.strong.reset();
    if (!entry.strong && entry.weak.expired()) {
      ++dropped;
      it = S().cache.erase(it);
    } else {
      ++it;
    }
  }
  // Finished by a posted call rather than a suspended coroutine, so a reset that drops the
  // main-thread queue leaves nothing behind.
  auto state = std::make_shared<Task<int>::State>();
  MainThread::Post([state, dropped] {
    state->value.emplace(dropped);
    if (auto continuation = state->Complete()) continuation.resume();
  });
  return Task<int>(state);
}

Resources::ListenerId Resources::OnLowMemory(std::function<void()> listener) {
  const int id = S().nextListener++;
  S().lowMemoryListeners.emplace(id, std::move(listener));
  return id;
}

void Resources::RemoveLowMemoryListener(ListenerId id) { S().lowMemoryListeners.erase(id); }

void Resources::RaiseLowMemory() {
  Log::Warning("Resources: the system reports low memory");
  // Listeners may subscribe or unsubscribe while being told; tell the ones present now.
  std::vector<int> ids;
  for (auto& [id, fn] : S().lowMemoryListeners) ids.push_back(id);
  for (int id : ids) {
    auto it = S().lowMemoryListeners.find(id);
    if (it == S().lowMemoryListeners.end()) continue;
    auto fn = it->second;
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("Resources: a low-memory listener failed: ") + e.what());
    }
  }
}

bool Resources::IsCached(const std::string& path, const std::string& assetType) {
  auto it = S().cache.find({assetType, path});
  return it != S().cache.end() && (it->second.strong || !it->second.weak.expired());
}

int Resources::CachedCount() {
  int n = 0;
  for (auto& [key, entry] : S().cache)
    if (entry.strong) ++n;
  return n;
}

int Resources::FileLoadCount() { return S().fileLoads; }

void Resources::Reset() {
  S().cache.clear();
  S().lowMemoryListeners.clear();
  S().nextListener = 1;
  S().fileLoads = 0;
}

}  // namespace Engine
