/*
 * Holds the application-wide child's record, house and selected stage, with the arithmetic on
 * them. InitVirtualDatas and Reset install new objects instead of clearing the old ones, so code
 * that kept a copy of the shared pointer goes on seeing the former record. A static service object
 * ties Reset to the engine world's own reset.
 */
#include "game/server/mb_net_data.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/server/mb_net_data_center.h"

namespace Kavo::Mossbrick {

std::string MbNetData_User::GetSchoolClass() const { return std::to_string(SchoolClass) + "학년"; }
std::string MbNetData_User::GetSchoolIndex() const { return std::to_string(SchoolIndex) + "번"; }

int MbNetData_User::AddScore(int resultScore) {
  CumulativeScore += resultScore;
  return CumulativeScore;
}

namespace {
void RefuseBlockIndex(int index) {
  Engine::Log::Warning("Block counts: index " + std::to_string(index) + " is not a block kind (Block0-Block3 only).");
}
}  // namespace

// A refused index still has to return a reference, so writes land in the scratch value: counts[4]
// += 5 changes none of the four counts. Zeroing it first keeps an earlier stray write from being
// read back.
int& MbBlockCounts::operator[](int index) {
  if (index >= 0 && index < 4) return _counts[static_cast<std::size_t>(index)];
  RefuseBlockIndex(index);
  _scratch = 0;
  return _scratch;
}

int MbBlockCounts::operator[](int index) const {
  if (index >= 0 && index < 4) return _counts[static_cast<std::size_t>(index)];
  RefuseBlockIndex(index);
  return 0;
}

// Grade 3, stage 2 gives 2000 + 30000 = 32000.
int MbNetData_User::GetQuziIndex(int stage) const { return stage * 1000 + SchoolClass * 10000; }

std::shared_ptr<MbNetData_User> MbNetDataCenter::User = std::make_shared<MbNetData_User>();
std::shared_ptr<KNetData_House> MbNetDataCenter::House = std::make_shared<KNetData_House>();
int MbNetDataCenter::SelectStage = 0;

void MbNetDataCenter::InitVirtualDatas() {
  // The block counts keep their defaults, and House and SelectStage are left alone.
  auto user = std::make_shared<MbNetData_User>();
  user->Name = "모스";
  user->SchoolID = "모스브릭 초등학교";
  user->SchoolTeacher = "이끼 선생님";
  user->SchoolClass = 3;
  user->SchoolIndex = 32;
  user->CumulativeScore = 0;
  user->MaxLevel = 0;
  User = std::move(user);
}

void MbNetDataCenter::Reset() {
  User = std::make_shared<MbNetData_User>();
  House = std::make_shared<KNetData_House>();
  SelectStage = 0;
}

}  // namespace Kavo::Mossbrick

namespace Kavo::Mossbrick {
namespace {

// World::Reset returns the child's record to its start, so tests never see each other's.
struct UserRecordReset : Engine::EngineService {
  UserRecordReset() { Engine::World::AddService(this); }
  void Reset() override { MbNetDataCenter::Reset(); }
} s_userRecordReset;

}  // namespace
}  // namespace Kavo::Mossbrick
