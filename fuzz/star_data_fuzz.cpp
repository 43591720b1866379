// The stars as the device stores them (one JSON text in the stored settings), from outside: a
// damaged or hand-edited store. Reading must give a table of cells, never a crash, and a star
// earned afterwards is written through without lowering what was stored or losing the store.
// The first input byte picks the cell and the star earned; the rest is the stored text.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"
#include "fuzz/fuzz_support.h"
#include "game/data/star_data_manager.h"

using Kavo::Mossbrick::StarDataManager;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  Engine::Paths::SetDataDir(FuzzSupport::Scratch() / "data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string stored(reinterpret_cast<const char*>(data) + 1, size - 1);
  Engine::World::Reset();
  StarDataManager::Reset();
  Engine::StoredSettings::Reset();
  Engine::StoredSettings::DeleteAll();
  Engine::StoredSettings::SetString(StarDataManager::kStoredKey, stored);

  auto* stars = Engine::World::CreateObject("Stars")->AddComponent<StarDataManager>();
  // Cells outside the table are asked for too: they must be refused, not reached.
  const int grade = pick % 7, stage = (pick / 7) % 7, level = (pick / 49) % 6 - (pick >= 250 ? 7 : 0);
  const int star = 1 + pick % 3;
  const int before = stars->GetStars(grade, stage, level);
  stars->SetStageStars(grade, stage, level, star);
  const int after = stars->GetStars(grade, stage, level);
  if (after < before) __builtin_trap();
  if (StarDataManager::InRange(grade, stage, level) && after < star) __builtin_trap();

  // What was written is a JSON object that a new run reads back with the same cell.
  const std::string written = Engine::StoredSettings::GetString(StarDataManager::kStoredKey, "{}");
  if (StarDataManager::InRange(grade, stage, level) && before < star) {
    if (!nlohmann::json::parse(written, nullptr, false).is_object()) __builtin_trap();
    stars->GetStarData();
    if (stars->GetStars(grade, stage, level) != after) __builtin_trap();
  }
  Engine::World::Reset();
  return 0;
}
