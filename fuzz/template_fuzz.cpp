// A template file from outside, loaded by resource path through the resource layer (its probe,
// the template loader and the cache), then instantiated into the live world and destroyed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  FuzzSupport::UseFuzzAssets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzSupport::WriteFile(Engine::Paths::AssetRoot() / "Resources" / "Fuzz" / "Input.json",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  Engine::SceneFiles::ClearTemplateCache();
  if (auto tmpl = Engine::SceneFiles::LoadTemplate("Fuzz/Input")) {
    if (!tmpl->root) __builtin_trap();
    Engine::SceneObject* live = Engine::Instantiate(*tmpl);
    Engine::World::Step(1.0f / 60);
    if (live) Engine::World::DestroyImmediate(live);
  }
  return 0;
}
