#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/paths.h"

namespace FuzzSupport {

namespace fs = std::filesystem;

namespace {
void RemoveScratch() {
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
}
}  // namespace

const fs::path& Scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("mb-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit(RemoveScratch);
    return d;
  }();
  return dir;
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void UseFuzzAssets() {
  const fs::path root = Scratch() / "assets";
  WriteFile(root / "Resources" / "Prefabs" / "Button.json", R"({"objects": [
    {"name": "Button", "id": 1, "transform": {"type": "RectTransform"},
     "components": [{"type": "Image", "id": 2}],
     "children": [{"name": "Label", "id": 3, "layer": "UI", "components": [{"type": "Text", "fields": {"text": "OK"}}]}]}
  ]})");
  WriteFile(root / "Resources" / "Prefabs" / "Loop.json", R"({"objects": [{"name": "Loop", "template": "Prefabs/Loop"}]})");
  fs::create_directories(root / "Scenes");
  Engine::Paths::SetAssetRoot(root);
}

}  // namespace FuzzSupport
