#pragma once
// StarDataManager: the child's best stars (0-3) per grade, stage and level, kept in memory as a
// fixed table and on the device in the stored settings as one JSON text
// ({"grade4": {"stage2": [3, 0, 0, 0, 0]}}): under "starData" for the guest (and before any
// login), under "starData." followed by the login id for a child with an account, so children
// who share a tablet keep their own stars. Only improvements are stored, and a stored value is
// never lowered.
#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class StarDataManager : public Engine::Behaviour {
 public:
  static constexpr int MAX_GRADE = 6;
  static constexpr int MAX_STAGE = 6;
  static constexpr int MAX_LEVEL = 5;
  static constexpr const char* kStoredKey = "starData";
  using StarTable = std::array<std::array<std::array<int, MAX_LEVEL>, MAX_STAGE>, MAX_GRADE>;

  static StarDataManager* Instance() { return s_instance.Get(); }

  // Reads the stored stars into the table. A stored text that is not a JSON object counts as
  // "{}" (with a warning). Also run when the manager is created.
  void GetStarData();
  // Fills every cell from a parsed value; anything missing or not an integer reads as 0.
  void InitStageStars(const nlohmann::json& jsonData);
  // Grade, stage and level are indexes (grade - 1, stage - 1, level). Stores `star` only when it
  // is higher than the cell, and then writes that cell through. Indexes outside the table are
  // refused with a warning.
  void SetStageStars(int grade, int stage, int level, int star);
  // Writes one cell into the stored JSON, read afresh, so other grades and stages stay. A stored
  // value higher than the cell is kept (and taken into the table).
  void SendStarData(int grade, int stage, int level);

  // The cell, or 0 outside the table.
  int GetStars(int grade, int stage, int level) const;
  const StarTable& StarDatas() const { return starDatas; }

  static bool InRange(int grade, int stage, int level);
  static void Reset() {
    s_instance.Reset();
    s_owner.clear();
  }
  // Whose stars are kept from now on (empty: the guest's) and reads them into the table.
  void SetOwner(const std::string& loginId);
  // The stored-settings key of the current owner's stars.
  static std::string StoredKey() { return s_owner.empty() ? std::string(kStoredKey) : std::string(kStoredKey) + "." + s_owner; }

  BOOST_DESCRIBE_CLASS(StarDataManager, (), (), (), ())

 protected:
  void Awake() override;

 private:
  // The stored JSON object; "{}" when absent, not JSON or not an object.
  static nlohmann::json ReadStored();

  StarTable starDatas{};
  static inline Engine::Ref<StarDataManager> s_instance;
  static inline std::string s_owner;
};

}  // namespace Kavo::Mossbrick
