/*
 * Checks how StarDataManager keeps stars per grade, stage and level, both in memory and as JSON
 * text in the stored settings. The tests write through SetStageStars and look at both sides:
 * GetStars for memory, Stored() for the text. Creating the manager reads the store, so stored text
 * has to be prepared before Create(). Indices start at 0 while the stored names start at 1: grade
 * 3, stage 1 is found under grade4, stage2. The closing test follows the stars on to the sprites
 * of a stage button.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"
#include "game/data/star_data_manager.h"
#include "table_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

class StarDataTest : public MbTest::TableFixture {
 protected:
  StarDataManager* Create() {
    return Engine::World::CreateObject("Stars")->AddComponent<StarDataManager>();
  }
  // With no entry the fallback parses to an empty object; text that is not JSON would throw here
  // and fail the test.
  nlohmann::json Stored() { return nlohmann::json::parse(Engine::StoredSettings::GetString("starData", "{}")); }
};

TEST_F(StarDataTest, NothingStoredMeansNoStars) {
  auto* stars = Create();
  EXPECT_EQ(StarDataManager::Instance(), stars);
  for (int g = 0; g < 6; ++g)
    for (int s = 0; s < 6; ++s) EXPECT_EQ(stars->GetStars(g, s, 0), 0);
}

TEST_F(StarDataTest, OnlyImprovementsAreStoredAndSurviveARestart) {
  auto* stars = Create();
  stars->SetStageStars(3, 1, 0, 2);
  // Lower than the 2 already there, so neither memory nor the stored array may change.
  stars->SetStageStars(3, 1, 0, 1);
  EXPECT_EQ(Stored()["grade4"]["stage2"], nlohmann::json::array({2, 0, 0, 0, 0}));
  stars->SetStageStars(3, 1, 0, 3);
  stars->SetStageStars(2, 0, 0, 1);
  stars->SetStageStars(4, 5, 0, 2);

  // A new run: the store is read again from the file when the manager is created.
  Engine::World::Reset();
  Engine::StoredSettings::Reset();
  auto* again = Create();
  EXPECT_EQ(again->GetStars(3, 1, 0), 3);
  EXPECT_EQ(again->GetStars(2, 0, 0), 1);
  EXPECT_EQ(again->GetStars(4, 5, 0), 2);
  // Stage 5 of the same grade was written, so a 0 here shows that nothing spilled into its
  // neighbour.
  EXPECT_EQ(again->GetStars(4, 4, 0), 0);
}

// Children sharing a tablet keep their own stars; the guest's stay under "starData".
TEST_F(StarDataTest, StarsAreKeptPerLoginId) {
  auto* stars = Create();
  stars->SetStageStars(3, 1, 0, 1);  // the guest's
  stars->SetOwner("kid1");
  // Changing the owner swaps the whole table: the guest's 1 in this very cell must not show
  // through.
  EXPECT_EQ(stars->GetStars(3, 1, 0), 0);
  stars->SetStageStars(3, 1, 0, 3);
  stars->SetOwner("kid2");
  EXPECT_EQ(stars->GetStars(3, 1, 0), 0);
  stars->SetOwner("");
  EXPECT_EQ(stars->GetStars(3, 1, 0), 1);
  EXPECT_EQ(Stored()["grade4"]["stage2"], nlohmann::json::array({1, 0, 0, 0, 0}));
  stars->SetOwner("kid1");
  EXPECT_EQ(stars->GetStars(3, 1, 0), 3);
  // Each login has its own settings key, here "starData.kid1", with the same layout inside.
  EXPECT_EQ(nlohmann::json::parse(Engine::StoredSettings::GetString("starData.kid1", "{}"))["grade4"]["stage2"][0], 3);
}

TEST_F(StarDataTest, AStoredHigherValueIsNeverLowered) {
  Engine::StoredSettings::SetString("starData", R"({"grade3": {"stage1": [3, 0, 0, 0, 0]}})");
  auto* stars = Create();
  // The table was emptied after loading (as an entrance that never read the store would have it).
  stars->InitStageStars(nlohmann::json::object());
  // Memory holds 0 now, so a comparison with memory alone would write 1 over the stored 3. The
  // stored value has to be consulted too, and it comes back into memory.
  stars->SetStageStars(2, 0, 0, 1);
  EXPECT_EQ(Stored()["grade3"]["stage1"][0], 3);
  EXPECT_EQ(stars->GetStars(2, 0, 0), 3);
}

TEST_F(StarDataTest, OddStoredTexts) {
  struct Case {
    const char* name;
    std::string stored;
    int grade3Stage1Level0;
    int grade3Stage1Level4;
    // True for texts refused as a whole. An odd cell or stage inside a readable object just counts
    // as 0, without a warning.
    bool warns;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{grade3: oops", 0, 0, true},
      {"JSON but not an object", "[1, 2]", 0, 0, true},
      {"short array", R"({"grade3": {"stage1": [2]}})", 2, 0, false},
      {"text where a number belongs", R"({"grade3": {"stage1": ["3", 1, 1, 1, 1]}})", 0, 1, false},
      {"stage that is not an array", R"({"grade3": {"stage1": 3}})", 0, 0, false},
      // Writing this back once overflowed the stack.
      {"nested 100,000 deep", R"({"grade3": {"stage1": [1]}, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::World::Reset();
    Engine::StoredSettings::SetString("starData", c.stored);
    // Has to exist before Create(), because the warnings come while the manager reads the store.
    Engine::LogCapture log;
    auto* stars = Create();
    EXPECT_EQ(stars->GetStars(2, 0, 0), c.grade3Stage1Level0);
    EXPECT_EQ(stars->GetStars(2, 0, 4), c.grade3Stage1Level4);
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning) > 0, c.warns);
    // Writing repairs what it touches and keeps the stars it could read.
    stars->SetStageStars(2, 0, 1, 2);
    auto stored = Stored();
    // A short or unusable row is brought to its full five levels by the write.
    EXPECT_EQ(stored["grade3"]["stage1"].size(), 5u);
    EXPECT_EQ(stored["grade3"]["stage1"][1], 2);
  }
}

TEST_F(StarDataTest, CellsOutsideTheTableAreRefused) {
  auto* stars = Create();
  Engine::LogCapture log;
  stars->SetStageStars(6, 0, 0, 3);
  stars->SetStageStars(0, -1, 0, 3);
  stars->SetStageStars(0, 0, 5, 3);
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 3);
  // A refused write must not even create an empty entry.
  EXPECT_FALSE(Engine::StoredSettings::HasKey("starData"));
}

}  // namespace

#include "engine/ui/canvas.h"
#include "game/data/level_stars.h"
#include "game/server/mb_net_data_center.h"

namespace {

TEST_F(StarDataTest, StageButtonShowsTheCurrentGradesStars) {
  auto* stars = Create();
  stars->SetStageStars(3, 1, 0, 2);  // grade 4, stage 2
  auto fill = std::make_shared<Engine::Sprite>();
  auto empty = std::make_shared<Engine::Sprite>();
  auto* button = Engine::CreateUiObject("Stage2");
  auto* view = button->AddComponent<Level_Stars>();
  view->star_fill = fill;
  view->star_empty = empty;
  for (int i = 0; i < 3; ++i)
    view->star_image.emplace_back(Engine::CreateUiObject("Star", button)->AddComponent<Engine::Image>());

  // SchoolClass counts from 1 and the table from 0, so class 4 reads grade index 3, the cell set
  // above.
  MbNetDataCenter::User->SchoolClass = 4;
  view->Initinfo(1);
  EXPECT_EQ(view->star_image[0]->GetSprite(), fill);
  EXPECT_EQ(view->star_image[1]->GetSprite(), fill);
  EXPECT_EQ(view->star_image[2]->GetSprite(), empty);
  MbNetDataCenter::User->SchoolClass = 3;
  view->Initinfo(1);
  // Grade 3 has no stars for this stage, so an image filled by the earlier call must be set back
  // to empty.
  EXPECT_EQ(view->star_image[0]->GetSprite(), empty);
  MbNetDataCenter::User->SchoolClass = 0;  // no grade chosen: nothing out of range is read
  view->Initinfo(1);
  EXPECT_EQ(view->star_image[0]->GetSprite(), empty);
}

}  // namespace
