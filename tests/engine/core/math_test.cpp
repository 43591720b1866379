/*
 * Checks the rotation and ray helpers against directions worked out by hand, with small tolerances
 * because the results are rounded floats.
 */
#include <gtest/gtest.h>

#include "engine/math/math.h"
#include "engine/math/ray.h"

using namespace Engine;

namespace {

float Dist(const Vec3& a, const Vec3& b) { return glm::distance(a, b); }

TEST(EngineMath, EulerOrderDirectionsAndRanges) {
  struct Case {
    Vec3 euler;
    Vec3 forwardAfter;  // where +z ends up
  };
  const std::vector<Case> cases = {
      {{0, 90, 0}, {1, 0, 0}},    // yaw right: +z turns to +x (left-handed, y up)
      {{0, -90, 0}, {-1, 0, 0}},
      {{90, 0, 0}, {0, -1, 0}},   // pitch down
      {{0, 0, 90}, {0, 0, 1}},    // roll leaves forward alone
      {{90, 90, 0}, {0, -1, 0}},  // x then y about fixed axes
  };
  // (90, 90, 0) settles the order: x takes +z to -y, and the y turn leaves that alone. With y
  // first, +z would go to +x and stay there.
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    EXPECT_LT(Dist(Math::Euler(c.euler) * Vec3(0, 0, 1), c.forwardAfter), 1e-5);
  }
  // z first, then x, then y: the right axis after (0, 90, 90).
  EXPECT_LT(Dist(Math::Euler(0, 90, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0)), 1e-5);

  for (Vec3 e : {Vec3(10, 20, 30), Vec3(350, 10, 200), Vec3(0, 359, 0), Vec3(45, 0, 0)}) {
    const Vec3 back = Math::EulerAngles(Math::Euler(e));
    // Different angles can describe the same rotation, so the rotations are compared and not the
    // triples.
    EXPECT_LT(Math::Angle(Math::Euler(back), Math::Euler(e)), 1e-2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0);
      EXPECT_LT(back[i], 360);
    }
  }
  EXPECT_NEAR(Math::EulerAngles(Math::Euler(0, -90, 0)).y, 270, 1e-3);
  EXPECT_NEAR(Math::EulerAngles(Math::Euler(0, 360, 0)).y, 0, 1e-3);
}

TEST(EngineMath, LookRotationAndPlanes) {
  // (0, 1, 0) is parallel to the up axis, which then cannot fix the roll.
  for (Vec3 d : {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(1, 1, 1), Vec3(0, 1, 0)}) {
    const Quat q = Math::LookRotation(d);
    EXPECT_LT(Dist(q * Vec3(0, 0, 1), glm::normalize(d)), 1e-5);
  }
  EXPECT_GT((Math::LookRotation({1, 0, 0}) * Vec3(0, 1, 0)).y, 0.999f) << "up stays up";
  const Plane floor(Vec3(0, 1, 0), Vec3(0, 0, 0));
  auto t = floor.Raycast(Ray({0, 10, 0}, {0, -1, 1}));
  ASSERT_TRUE(t);
  // The ray drops 1 for each 1 forward, so from height 10 it lands at z = 10.
  EXPECT_LT(Dist(Ray({0, 10, 0}, {0, -1, 1}).GetPoint(*t), Vec3(0, 0, 10)), 1e-4);
  EXPECT_FALSE(floor.Raycast(Ray({0, 10, 0}, {0, 1, 0})));
}

}  // namespace
