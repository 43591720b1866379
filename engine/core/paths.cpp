#include "engine/core/paths.h"

#include <cstdlib>
#include <unistd.h>
#if __has_include(<sys/stat.h>)
#include <sys/stat.h>
#define MB_POSIX_STAT 1
#endif

namespace Engine {

namespace fs = std::filesystem;

namespace {
fs::path s_assetRoot;
fs::path s_overlayRoot;
fs::path s_dataDir;

fs::path ExecutableDir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return fs::path(buf).parent_path();
}

fs::path Discover() {
  if (const char* env = std::getenv("MB_ASSET_ROOT"); env && *env) return env;
  if (const char* src = std::getenv("MB_SOURCE_DIR"); src && *src) {
    if (fs::is_directory(fs::path(src) / "assets")) return fs::path(src) / "assets";
  }
  for (fs::path start : {ExecutableDir(), fs::current_path()}) {
    for (fs::path p = start; !p.empty(); p = p.parent_path()) {
      if (fs::is_directory(p / "assets" / "Resources")) return p / "assets";
      if (p == p.parent_path()) break;
    }
  }
  return fs::current_path() / "assets";
}

// A resource path stays inside its root when it is relative and has no ".." part. Checked on
// the text, so a load costs no file-system calls beyond the one that finds the file.
bool StaysInside(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find_first_of("/\\", start);
    const std::string_view part(path.data() + start, (slash == std::string::npos ? path.size() : slash) - start);
    if (part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}
// A root's resources folder as text ending in a separator, remade when the root changes: the
// same text that `root / "Resources" / name` gives once a name is appended.
struct RootText {
  std::string root;
  std::string text;
};

const std::string& ResourcesText(const fs::path& root, RootText& cache) {
  if (cache.text.empty() || cache.root != root.native()) {
    cache.root = root.native();
    cache.text = (root / "Resources").native();
    cache.text += '/';
  }
  return cache.text;
}

bool IsRegularFile(const std::string& file) {
#if defined(MB_POSIX_STAT)
  struct stat info;
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
#else
  std::error_code ec;
  return fs::is_regular_file(fs::path(file), ec);
#endif
}
}  // namespace

fs::path Paths::AssetRoot() {
  if (s_assetRoot.empty()) s_assetRoot = Discover();
  return s_assetRoot;
}
void Paths::SetAssetRoot(fs::path root) { s_assetRoot = std::move(root); }
const fs::path& Paths::OverlayRoot() { return s_overlayRoot; }
void Paths::SetOverlayRoot(fs::path root) { s_overlayRoot = std::move(root); }
fs::path Paths::ResourcesRoot() { return AssetRoot() / "Resources"; }

fs::path Paths::DataDir() {
  if (s_dataDir.empty()) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
      s_dataDir = fs::path(xdg) / "mossbrick";
    else if (const char* home = std::getenv("HOME"); home && *home)
      s_dataDir = fs::path(home) / ".local/share/mossbrick";
    else
      s_dataDir = fs::temp_directory_path() / "mossbrick";
  }
  std::error_code ec;
  fs::create_directories(s_dataDir, ec);
  return s_dataDir;
}
void Paths::SetDataDir(fs::path dir) { s_dataDir = std::move(dir); }

fs::path Paths::FindResource(const std::string& path, std::initializer_list<const char*> extensions) {
  if (!StaysInside(path)) return {};
  // The candidates are built as text in one buffer and looked at with one stat() each: a path
  // object per candidate splits it into its parts and allocates, which cost as much as the
  // file-system call.
  thread_local RootText s_overlayText, s_assetText;
  thread_local std::string candidate;
  const std::string* bases[2] = {s_overlayRoot.empty() ? nullptr : &ResourcesText(s_overlayRoot, s_overlayText),
                                 &ResourcesText(AssetRoot(), s_assetText)};
  for (const std::string* base : bases) {
    if (!base) continue;
    candidate.assign(*base);
    candidate += path;
    const std::size_t stem = candidate.size();
    for (const char* ext : extensions) {
      candidate.resize(stem);
      candidate += ext;
      if (IsRegularFile(candidate)) return fs::path(candidate);
    }
  }
  return {};
}

void Paths::Reset() {
  s_overlayRoot.clear();
}

}  // namespace Engine
