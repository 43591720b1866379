/*
 * Keeps an in-memory star table in step with a JSON text in the stored settings. Loading runs from
 * ReadStored to InitStageStars, which overwrites every cell through ReadCell. A new result enters
 * at SetStageStars, which raises the cell and has SendStarData merge it into a freshly read text.
 * Both directions use StoredKey, so the owner must be set before a result is recorded, or it lands
 * under the previous owner's key.
 */
#include "game/data/star_data_manager.h"

#include <nlohmann/json.hpp>

#include "engine/core/json_nesting.h"
#include "engine/core/log.h"
#include "engine/storage/stored_settings.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(StarDataManager, "Kavo.Mossbrick.StarDataManager");

namespace {

// Indexes count from 0 but the JSON names from 1: grade 3 is "grade4".
std::string GradeKey(int grade) { return "grade" + std::to_string(grade + 1); }
std::string StageKey(int stage) { return "stage" + std::to_string(stage + 1); }

int ReadCell(const nlohmann::json& root, int grade, int stage, int level) {
  auto g = root.find(GradeKey(grade));
  if (g == root.end() || !g->is_object()) return 0;
  auto s = g->find(StageKey(stage));
  // A short array is accepted: in [3, 1], level 2 reads as 0.
  if (s == g->end() || !s->is_array() || static_cast<int>(s->size()) <= level) return 0;
  const auto& v = (*s)[static_cast<std::size_t>(level)];
  if (!v.is_number_integer()) return 0;
  // Read at 64 bits so that 3000000000 is seen to exceed an int and gives 0 rather than a narrowed
  // number.
  const auto n = v.get<std::int64_t>();
  return (n < INT32_MIN || n > INT32_MAX) ? 0 : static_cast<int>(n);
}

}  // namespace

void StarDataManager::Awake() {
  s_instance = this;
  // The stored stars are in memory from the start, so a result earned before the entrance reads
  // them cannot be compared against an empty table.
  GetStarData();
}

bool StarDataManager::InRange(int grade, int stage, int level) {
  return grade >= 0 && grade < MAX_GRADE && stage >= 0 && stage < MAX_STAGE && level >= 0 && level < MAX_LEVEL;
}

nlohmann::json StarDataManager::ReadStored() {
  const std::string text = Engine::StoredSettings::GetString(StoredKey(), "{}");
  // The table nests three levels; anything far deeper would overflow the stack when written back.
  auto parsed = Engine::JsonNestingWithin(text, 16) ? nlohmann::json::parse(text, nullptr, false)
                                                    : nlohmann::json(nlohmann::json::value_t::discarded);
  if (parsed.is_discarded() || !parsed.is_object()) {
    Engine::Log::Warning(std::string("StarDataManager: the stored \"") + StoredKey() +
                         "\" is not a JSON object; reading it as {}.");
    return nlohmann::json::object();
  }
  return parsed;
}

void StarDataManager::SetOwner(const std::string& loginId) {
  // Assigned before the read, because StoredKey builds the key from s_owner.
  s_owner = loginId;
  GetStarData();
}

void StarDataManager::GetStarData() { InitStageStars(ReadStored()); }

void StarDataManager::InitStageStars(const nlohmann::json& jsonData) {
  const bool isObject = jsonData.is_object();
  for (int i = 0; i < MAX_GRADE; ++i)
    for (int j = 0; j < MAX_STAGE; ++j)
      for (int k = 0; k < MAX_LEVEL; ++k) starDatas[i][j][k] = isObject ? ReadCell(jsonData, i, j, k) : 0;
}

int StarDataManager::GetStars(int grade, int stage, int level) const {
  return InRange(grade, stage, level) ? starDatas[grade][stage][level] : 0;
}

void StarDataManager::SetStageStars(int grade, int stage, int level, int star) {
  if (!InRange(grade, stage, level)) {
    Engine::Log::Warning("StarDataManager.SetStageStars: no cell for grade " + std::to_string(grade) + ", stage " +
                         std::to_string(stage) + ", level " + std::to_string(level) + ".");
    return;
  }
  // An equal result fails this test too, so repeating a best score writes nothing to storage.
  if (starDatas[grade][stage][level] < star) {
    starDatas[grade][stage][level] = star;
    SendStarData(grade, stage, level);
  }
}

void StarDataManager::SendStarData(int grade, int stage, int level) {
  if (!InRange(grade, stage, level)) return;
  nlohmann::json root = ReadStored();
  // Indexing adds a null for a missing name; the type checks then replace null, or a value of the
  // wrong kind, with an empty container.
  auto& g = root[GradeKey(grade)];
  if (!g.is_object()) g = nlohmann::json::object();
  auto& s = g[StageKey(stage)];
  if (!s.is_array()) s = nlohmann::json::array();
  while (s.size() < static_cast<std::size_t>(MAX_LEVEL)) s.push_back(0);
  // Must be read before the slot is overwritten. With 3 stored and 2 in the table, the cell
  // becomes 3 and 3 is written back.
  const int stored = ReadCell(root, grade, stage, level);
  if (stored > starDatas[grade][stage][level]) starDatas[grade][stage][level] = stored;
  s[static_cast<std::size_t>(level)] = starDatas[grade][stage][level];
  Engine::StoredSettings::SetString(StoredKey(), root.dump());
}

}  // namespace Kavo::Mossbrick
