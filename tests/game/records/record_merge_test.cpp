// Re-applying one device's changes onto a record another device saved in between.
#include <gtest/gtest.h>

#include "game/records/record_merge.h"

using nlohmann::json;
using Kavo::Mossbrick::Records::EmptyRecord;
using Kavo::Mossbrick::Records::Reapply;

namespace {

json Record(std::vector<int> blocks, std::vector<std::string> pieces, json placed, int score, json stars = json::object()) {
  return {{"blocks", blocks}, {"pieces", pieces}, {"placed", placed}, {"score", score}, {"stars", stars}};
}
json At(const std::string& name, int x, int z, int facing = 0) { return {{"name", name}, {"x", x}, {"z", z}, {"facing", facing}}; }

TEST(RecordMerge, EachDevicesChangesSurviveTheOther) {
  const json base = Record({20, 50, 15, 15}, {"Chair_0"}, json::array({At("Chair_0", 1, 1)}), 100,
                           {{"grade3", {{"stage1", {2, 0, 0, 0, 0}}}}});
  // This device: made a desk (spent blocks), placed it, moved the chair, earned 40 points and a star.
  const json mine = Record({10, 45, 15, 15}, {"Chair_0", "Desk_1"}, json::array({At("Chair_0", 2, 2), At("Desk_1", 6, 6)}), 140,
                           {{"grade3", {{"stage1", {3, 0, 0, 0, 0}}}}});
  // The other device: played a quiz (earned blocks, 60 points, a star elsewhere).
  const json theirs = Record({25, 50, 16, 15}, {"Chair_0"}, json::array({At("Chair_0", 1, 1)}), 160,
                             {{"grade4", {{"stage2", {1, 0, 0, 0, 0}}}}});
  auto merged = Reapply(base, mine, theirs);
  EXPECT_TRUE(merged.notApplied.empty());
  EXPECT_EQ(merged.record["blocks"], json({15, 45, 16, 15}));
  EXPECT_EQ(merged.record["pieces"], json({"Chair_0", "Desk_1"}));
  EXPECT_EQ(merged.record["placed"], json::array({At("Chair_0", 2, 2), At("Desk_1", 6, 6)}));
  EXPECT_EQ(merged.record["score"], 200);
  EXPECT_EQ(merged.record["stars"]["grade3"]["stage1"][0], 3);
  EXPECT_EQ(merged.record["stars"]["grade4"]["stage2"][0], 1);
}

TEST(RecordMerge, WhatCannotBeAppliedIsToldAndNothingGoesNegative) {
  const json base = Record({5, 0, 0, 0}, {"Chair_0"}, json::array(), 10);
  // This device spent the 5 blocks and placed the chair on (3, 3); the other spent 4 of them
  // and put a bed (it made) on (3, 3).
  const json mine = Record({0, 0, 0, 0}, {"Chair_0"}, json::array({At("Chair_0", 3, 3)}), 10);
  const json theirs = Record({1, 0, 0, 0}, {"Chair_0", "Bed_0"}, json::array({At("Bed_0", 3, 3)}), 10);
  auto merged = Reapply(base, mine, theirs);
  EXPECT_EQ(merged.record["blocks"][0], 0);
  EXPECT_EQ(merged.record["placed"], json::array({At("Bed_0", 3, 3)}));
  EXPECT_EQ(merged.notApplied.size(), 2u);

  // A piece taken back here is taken back there too.
  const json placedBase = Record({0, 0, 0, 0}, {"Chair_0"}, json::array({At("Chair_0", 3, 3)}), 0);
  const json takenBack = Record({0, 0, 0, 0}, {"Chair_0"}, json::array(), 0);
  EXPECT_EQ(Reapply(placedBase, takenBack, placedBase).record["placed"], json::array());
  // No change here: theirs stands as it is.
  EXPECT_EQ(Reapply(base, base, theirs).record, theirs);
  // A broken record on either side counts as empty.
  EXPECT_EQ(Reapply(json(), EmptyRecord(), json("x")).record, EmptyRecord());
}

}  // namespace

namespace {

// Records from a server or a device are outside input: placed pieces without their cells or not
// objects at all, counts and scores at the ends of the number range, a grade that is not an
// object. The merge once read past such a piece and overflowed on such a score.
TEST(RecordMerge, OddRecordsFromOutsideMergeWithinTheirBounds) {
  const json odd = {{"blocks", json::array({INT64_MAX, -5, 3, "x"})},
                    {"pieces", json::array({"Chair_0", 7})},
                    {"placed", json::array({{{"name", "Chair_0"}}, 5, {{"name", 3}, {"x", 1}}})},
                    {"score", INT64_MAX},
                    {"stars", {{"grade3", 2}}}};
  const json mine = Record({1, 0, 0, 0}, {"Chair_0"}, json::array({At("Chair_0", 2, 2)}), 500,
                           {{"grade3", {{"stage1", {3}}}}});
  auto merged = Reapply(EmptyRecord(), mine, odd);
  EXPECT_EQ(merged.record["blocks"], json({9999, 0, 3, 0}));
  EXPECT_EQ(merged.record["score"], 100'000'000);
  EXPECT_EQ(merged.record["stars"]["grade3"]["stage1"][0], 3);
  // The odd pieces stay as they were; this device's chair is placed beside them.
  ASSERT_EQ(merged.record["placed"].size(), 4u);
  EXPECT_EQ(merged.record["placed"][3], At("Chair_0", 2, 2));
}

}  // namespace
