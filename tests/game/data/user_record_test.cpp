/*
 * Checks the record in MbNetDataCenter::User: its start values, its small operations and its
 * answer to block kinds it does not have. InitVirtualDatas puts a new record in place and a world
 * reset starts from an empty one, so User is read afresh after either. Resetting the world around
 * each test keeps changes from leaking into the next.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/server/mb_net_data_center.h"

using namespace Kavo::Mossbrick;

namespace {

class UserRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { Engine::World::Reset(); }
  void TearDown() override { Engine::World::Reset(); }
};

TEST_F(UserRecordTest, FreshAndSampleRecords) {
  const MbBlockCounts start{20, 50, 15, 15};
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, start);
  EXPECT_TRUE(MbNetDataCenter::User->Furnitures.empty());
  EXPECT_EQ(MbNetDataCenter::SelectStage, 0);
  // Kept for comparison: a pointer held across InitVirtualDatas still refers to the old record.
  auto before = MbNetDataCenter::User;
  MbNetDataCenter::InitVirtualDatas();
  EXPECT_NE(MbNetDataCenter::User, before);
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, start);
  EXPECT_TRUE(MbNetDataCenter::User->Furnitures.empty());
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 3);
  EXPECT_EQ(MbNetDataCenter::User->SchoolIndex, 32);
  EXPECT_FALSE(MbNetDataCenter::User->Name.empty());
  // A reset (the next test) starts from an empty record again.
  MbNetDataCenter::User->SchoolClass = 6;
  Engine::World::Reset();
  EXPECT_EQ(MbNetDataCenter::User->SchoolClass, 0);
}

TEST_F(UserRecordTest, Operations) {
  MbNetData_User user;
  user.SchoolClass = 3;
  EXPECT_EQ(user.GetQuziIndex(2), 32000);
  user.SchoolClass = 4;
  user.SchoolIndex = 7;
  EXPECT_EQ(user.GetSchoolClass(), "4학년");
  EXPECT_EQ(user.GetSchoolIndex(), "7번");
  EXPECT_EQ(user.AddScore(100), 100);
  EXPECT_EQ(user.AddScore(-120), -20);  // the record does not clamp
  EXPECT_EQ(user.GetBlockCount(eBlockType::Block1), 50);
  user.BlockCounts[eBlockType::Block3] -= 5;
  EXPECT_EQ(user.GetBlockCount(eBlockType::Block3), 10);
  auto copy = std::static_pointer_cast<MbNetData_User>(user.Clone());
  // The clone has its own counts, so spending from it leaves the original at 20.
  copy->BlockCounts[0] = 1;
  EXPECT_EQ(user.BlockCounts[0], 20);
}

TEST_F(UserRecordTest, BlockKindsOutsideTheFourAreRefused) {
  MbNetData_User user;
  Engine::LogCapture log;
  EXPECT_EQ(user.GetBlockCount(eBlockType::Max), 0);
  EXPECT_EQ(user.GetBlockCount(eBlockType::None), 0);
  EXPECT_EQ(user.GetBlockCount(static_cast<eBlockType>(-1)), 0);
  user.BlockCounts[eBlockType::None] = 99;  // written nowhere that counts
  user.BlockCounts[7] += 3;
  // Reading through an unknown kind gives 0 again, even right after 99 was written there.
  EXPECT_EQ(user.BlockCounts[eBlockType::None], 0);
  EXPECT_EQ(user.BlockCounts, (MbBlockCounts{20, 50, 15, 15}));
  // Three from GetBlockCount, two from the writes and one from the indexed read; comparing whole
  // counts adds none.
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 6);
}

}  // namespace
