#include "engine/storage/stored_settings.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/json_nesting.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"

namespace Engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFileName = "stored_settings.json";
// The store holds flat values under one object; anything nested deeper did not come from us,
// and copying or writing it out again would recurse once per level.
constexpr int kMaxNesting = 32;

struct Store {
  std::mutex mutex;
  bool loaded = false;
  bool dirty = false;
  json values = json::object();
};

Store& S() {
  static Store s;
  return s;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The new contents go to a temporary file beside the store, reach the disk, and only then
// replace the store by a rename, which is atomic on the same file system.
bool WriteAtomically(const fs::path& file, const std::string& data) {
  const fs::path tmp = file.string() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    Log::Error("StoredSettings: cannot write " + tmp.string() + ": " + std::strerror(errno));
    return false;
  }
  const bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) {
    Log::Error("StoredSettings: cannot write " + tmp.string() + ": " + std::strerror(err));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    Log::Error("StoredSettings: cannot replace " + file.string() + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself must reach the disk too.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void MoveAside(const fs::path& file, const std::string& why) {
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  const fs::path aside = file.string() + ".unreadable-" + std::to_string(stamp);
  std::error_code ec;
  fs::rename(file, aside, ec);
  Log::Warning("StoredSettings: the store " + file.string() + " cannot be read (" + why + "); it was moved to " +
               aside.string() + " and an empty store is used");
}

// Temporary files left by a writer that died mid-write are never read; remove them.
void RemoveStaleTemporaries(const fs::path& file) {
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".tmp.";
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
    if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) == 0) continue;  // still being written
    fs::remove(entry.path(), ec);
  }
}

void LoadLocked(Store& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.values = json::object();
  const fs::path file = StoredSettings::FilePath();
  RemoveStaleTemporaries(file);
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    MoveAside(file, "it cannot be opened");
    return;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  if (!JsonNestingWithin(text, kMaxNesting)) {
    in.close();
    MoveAside(file, "it nests deeper than " + std::to_string(kMaxNesting) + " levels");
    return;
  }
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("values") || !parsed["values"].is_object()) {
    in.close();
    MoveAside(file, "it is not a settings file");
    return;
  }
  s.values = std::move(parsed["values"]);
}

bool SaveLocked(Store& s) {
  json doc = {{"format", 1}, {"values", s.values}};
  // A text that is not UTF-8 is written with its broken bytes replaced: refusing to write would
  // throw out of every later save as well, and no value would be kept again.
  if (!WriteAtomically(StoredSettings::FilePath(), doc.dump(-1, ' ', false, json::error_handler_t::replace))) {
    s.dirty = true;
    return false;
  }
  s.dirty = false;
  return true;
}

template <class Fn>
auto WithStore(Fn fn) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  LoadLocked(s);
  return fn(s);
}

template <class T>
void SetValue(const std::string& key, T value) {
  WithStore([&](Store& s) {
    s.values[key] = value;
    SaveLocked(s);
    return 0;
  });
}

class StorageService : public EngineService {
 public:
  void OnQuit() override {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.loaded && s.dirty) SaveLocked(s);
  }
  void Reset() override { StoredSettings::Reset(); }
};

struct ServiceInstaller {
  ServiceInstaller() {
    static StorageService* service = new StorageService();
    World::AddService(service);
  }
} s_installer;

}  // namespace

fs::path StoredSettings::FilePath() { return Paths::DataDir() / kFileName; }

std::string StoredSettings::GetString(const std::string& key, const std::string& defaultValue) {
  return WithStore([&](Store& s) {
    auto it = s.values.find(key);
    return it != s.values.end() && it->is_string() ? it->get<std::string>() : defaultValue;
  });
}

int StoredSettings::GetInt(const std::string& key, int defaultValue) {
  return WithStore([&](Store& s) {
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_number_integer()) return defaultValue;
    const auto v = it->get<std::int64_t>();
    return v < INT32_MIN || v > INT32_MAX ? defaultValue : static_cast<int>(v);
  });
}

float StoredSettings::GetFloat(const std::string& key, float defaultValue) {
  return WithStore([&](Store& s) {
    auto it = s.values.find(key);
    return it != s.values.end() && it->is_number_float() ? it->get<float>() : defaultValue;
  });
}

void StoredSettings::SetString(const std::string& key, const std::string& value) { SetValue(key, value); }
void StoredSettings::SetInt(const std::string& key, int value) { SetValue(key, static_cast<std::int64_t>(value)); }
void StoredSettings::SetFloat(const std::string& key, float value) {
  // JSON has no infinities or NaN; store them as the nearest thing that reads back as a float.
  if (std::isnan(value)) value = 0;
  SetValue(key, static_cast<double>(std::clamp(value, -3.4e38f, 3.4e38f)));
}

bool StoredSettings::HasKey(const std::string& key) {
  return WithStore([&](Store& s) { return s.values.contains(key); });
}

void StoredSettings::DeleteKey(const std::string& key) {
  WithStore([&](Store& s) {
    if (s.values.erase(key)) SaveLocked(s);
    return 0;
  });
}

void StoredSettings::DeleteAll() {
  WithStore([&](Store& s) {
    s.values = json::object();
    SaveLocked(s);
    return 0;
  });
}

bool StoredSettings::Save() {
  return WithStore([&](Store& s) { return SaveLocked(s); });
}

void StoredSettings::Reset() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.loaded = false;
  s.dirty = false;
  s.values = json::object();
}

}  // namespace Engine
