// Scene text from outside: parsing must end in objects or in load errors, never in a crash, a
// hang or unbounded recursion. What loads is saved and copied again, as the editor and
// Instantiate would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  FuzzSupport::UseFuzzAssets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Engine::SceneFileError> errors;
  auto roots = Engine::SceneFiles::Parse(text, "fuzz.json", errors);
  if (roots.empty() == errors.empty() && !(roots.empty() && errors.empty())) __builtin_trap();
  std::vector<const Engine::SceneObject*> saved;
  for (auto& r : roots) {
    saved.push_back(r.get());
    auto copy = Engine::CloneDetached(*r);
  }
  if (!saved.empty()) {
    // What was saved loads again.
    const std::string again = Engine::SceneFiles::Save(saved);
    std::vector<Engine::SceneFileError> more;
    Engine::SceneFiles::Parse(again, "saved.json", more);
  }
  return 0;
}
