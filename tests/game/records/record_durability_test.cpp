// The stars and the child's record on the device hold through the two faults a tablet meets: the
// game killed in the middle of a save, and a disk that fills up. Both are written through the
// game's own code (the star store and the record keeper in its device mode, as for the guest).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"
#include "framework/core/k_framework_state.h"
#include "game/data/star_data_manager.h"
#include "game/records/mb_record_keeper.h"
#include "game/records/record_merge.h"
#include "game/server/mb_net_data_center.h"
#include "tests/game/child_process.h"

namespace Kavo::Mossbrick::Testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kCells = StarDataManager::MAX_GRADE * StarDataManager::MAX_STAGE * StarDataManager::MAX_LEVEL;
constexpr int kStarSteps = kCells * 3;

// Step i (from 1) of the writer raises one star: cell (i - 1) / 3, in grade, stage, level order.
void RaiseStar(StarDataManager& stars, int i) {
  if (i > kStarSteps) return;
  const int cell = (i - 1) / 3;
  const int per = StarDataManager::MAX_STAGE * StarDataManager::MAX_LEVEL;
  stars.SetStageStars(cell / per, cell % per / StarDataManager::MAX_LEVEL, cell % StarDataManager::MAX_LEVEL, (i - 1) % 3 + 1);
}

// What the child has after step i: its score is i and its blocks follow from it.
void SetRecord(int i) {
  auto& user = *MbNetDataCenter::User;
  user.CumulativeScore = i;
  user.BlockCounts = MbBlockCounts(i % 10000, (i * 7) % 10000, 3, 4);
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecordDurabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::temp_directory_path() / ("mb_durable_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(_dir);
    fs::create_directories(_dir);
    Engine::Paths::SetDataDir(_dir);
    Fresh();
  }
  void TearDown() override {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    Engine::StoredSettings::Reset();
    Engine::Paths::Reset();
    fs::remove_all(_dir);
  }
  // A new run of the game on the same device: the star store is read again, and the guest's
  // session opens with what the device kept.
  StarDataManager* Fresh() {
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    Engine::StoredSettings::Reset();
    MbNetDataCenter::Reset();
    auto* stars = Engine::World::CreateObject("Stars")->AddComponent<StarDataManager>();
    MbRecordKeeper::OnSessionReady("", "손님");
    return stars;
  }
  fs::path _dir;
};

TEST_F(RecordDurabilityTest, KilledWhileSavingLeavesTheOldOrTheNewNeverAMix) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> reports(1, 40);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Engine::StoredSettings::DeleteAll();
    StarDataManager* stars = Fresh();
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves as a child playing quiz after quiz would: a star, then the record, and says so
      // after each pair, so the kill follows what the writer has really done.
      ::close(progress[0]);
      for (int i = 1;; ++i) {
        RaiseStar(*stars, i);
        SetRecord(i);
        MbRecordKeeper::Save("test");
        const char one = 1;
        if (::write(progress[1], &one, 1) != 1) ::_exit(1);
      }
    }
    ::close(progress[1]);
    // The kill lands while the writer is in the save after the one it reported last.
    const int wanted = reports(rng);
    int seen = 0;
    char buffer[64];
    while (seen < wanted) {
      const ssize_t n = ::read(progress[0], buffer, std::min<std::size_t>(sizeof buffer, wanted - seen));
      ASSERT_GT(n, 0);
      seen += static_cast<int>(n);
    }
    ::kill(child, SIGKILL);
    ::close(progress[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    Engine::LogCapture log;
    stars = Fresh();
    EXPECT_FALSE(log.Contains("cannot be read"));
    // The star table is exactly the state after some number of whole steps.
    int raised = 0;
    for (int g = 0; g < StarDataManager::MAX_GRADE; ++g)
      for (int s = 0; s < StarDataManager::MAX_STAGE; ++s)
        for (int l = 0; l < StarDataManager::MAX_LEVEL; ++l) raised += stars->GetStars(g, s, l);
    for (int cell = 0; cell < kCells; ++cell) {
      const int per = StarDataManager::MAX_STAGE * StarDataManager::MAX_LEVEL;
      const int want = std::clamp(raised - 3 * cell, 0, 3);
      ASSERT_EQ(stars->GetStars(cell / per, cell % per / StarDataManager::MAX_LEVEL, cell % StarDataManager::MAX_LEVEL), want)
          << "cell " << cell << " after " << raised << " steps";
    }
    // The record is one whole save, at least the last one reported, and matches the stars.
    const json entry = json::parse(Engine::StoredSettings::GetString(MbRecordKeeper::kStoredKey, "{}"), nullptr, false);
    ASSERT_TRUE(entry.is_object() && Records::IsRecord(entry["record"])) << entry.dump().substr(0, 200);
    const json& record = entry["record"];
    const int score = record["score"].get<int>();
    EXPECT_GE(score, wanted);
    EXPECT_EQ(record["blocks"], json({score % 10000, (score * 7) % 10000, 3, 4}));
    EXPECT_TRUE(raised == score || raised == score + 1) << raised << " stars, score " << score;
    // And the next run carries on from it.
    EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, score);
    EXPECT_EQ(MbNetDataCenter::User->BlockCounts[0], score % 10000);
  }
}

// A full disk: the save that does not fit is reported (to the log, and to the child that their
// record could not be kept), the files on disk stay as they were, the game keeps what it has in
// memory, and the first save with room again keeps everything.
TEST_F(RecordDurabilityTest, AFullDiskFailsTheSaveCleanlyAndTheNextSaveCatchesUp) {
  StarDataManager* stars = Fresh();
  stars->SetStageStars(0, 0, 0, 1);
  SetRecord(10);
  MbRecordKeeper::Save("test");
  const fs::path store = Engine::StoredSettings::FilePath();
  const std::string before = FileText(store);
  ASSERT_FALSE(before.empty());

  const ChildResult child = RunInChild([&](const ChildReport& report) {
    Engine::LogCapture log;
    // Room for half the store: every rewrite of it runs out part-way.
    LimitFileSize(before.size() / 2);
    stars->SetStageStars(2, 3, 0, 3);
    SetRecord(999);
    MbRecordKeeper::Save("test");
    std::ostringstream said;
    said << "kept=" << (FileText(store) == before);
    int others = 0;
    for (const auto& e : fs::directory_iterator(_dir)) others += e.path() != store;
    said << " others=" << others << " stars=" << stars->GetStars(2, 3, 0)
         << " score=" << MbNetDataCenter::User->CumulativeScore
         << " logged=" << log.Contains(Engine::LogLevel::Error, "cannot write")
         << " told=" << log.Contains(MbRecordKeeper::kNotKeptMessage);
    UnlimitFileSize();
    MbRecordKeeper::Save("room again");
    report.Say(said.str());
  });
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.said, "kept=1 others=0 stars=3 score=999 logged=1 told=1");

  // What the child saved once there was room again is what the next run finds.
  stars = Fresh();
  EXPECT_EQ(stars->GetStars(2, 3, 0), 3);
  EXPECT_EQ(stars->GetStars(0, 0, 0), 1);
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 999);
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
