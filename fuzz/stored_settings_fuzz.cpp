// A stored-settings file from outside (a damaged disk, an edited file): loading either takes it
// or moves it aside, and the store must stay readable and writable afterwards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/storage/stored_settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  Engine::Paths::SetDataDir(FuzzSupport::Scratch() / "data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path dir = FuzzSupport::Scratch() / "data";
  std::error_code ec;
  fs::remove_all(dir, ec);
  FuzzSupport::WriteFile(Engine::StoredSettings::FilePath(), std::string_view(reinterpret_cast<const char*>(data), size));
  Engine::StoredSettings::Reset();
  Engine::StoredSettings::GetString("name");
  Engine::StoredSettings::GetInt("count");
  Engine::StoredSettings::GetFloat("volume");
  Engine::StoredSettings::HasKey("starData");
  // The next write copies and writes out whatever was taken in.
  Engine::StoredSettings::SetInt("count", 7);
  Engine::StoredSettings::Reset();
  if (Engine::StoredSettings::GetInt("count") != 7) __builtin_trap();
  return 0;
}
