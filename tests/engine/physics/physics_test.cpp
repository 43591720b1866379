/*
 * Checks ray casts against box colliders, the layer masks that filter them, axis-aligned bounds,
 * and the conversion between world positions and grid cells. The tests build small scenes from
 * world objects whose transforms place the colliders and grids, then compare results with values
 * worked out by hand. Ray tests look along +z, so the distance to a box is its near face's z minus
 * the origin's.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/grid.h"
#include "engine/physics/physics.h"

using namespace Engine;

namespace {

// Colliders belong to the world, so without a reset a box left by one test could be hit by a ray
// in the next.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { World::Reset(); }
  void TearDown() override { World::Reset(); }

  // The collider keeps its default size, a unit cube, so the scale is also the box's size.
  // Returning the collider lets a caller switch off either it or its object.
  static BoxCollider* Box(const char* name, const char* layer, Vec3 pos, Vec3 euler = Vec3(0), Vec3 scale = Vec3(1)) {
    auto* o = World::CreateObject(name);
    o->SetLayer(LayerMask::NameToLayer(layer));
    o->GetTransform()->SetPosition(pos);
    o->GetTransform()->SetEulerAngles(euler);
    o->GetTransform()->SetLocalScale(scale);
    return o->AddComponent<BoxCollider>();
  }
  // Keeps the order of the hits, so comparing names also checks that they run from near to far.
  static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.collider->Owner()->Name());
    return out;
  }
};

// An unknown or empty name gives -1, which is no valid shift; GetMask leaves such names out, so
// Grid with NoSuchLayer is just 1 << 8 = 256.
TEST(LayerMaskTest, NamedLayersAndMasks) {
  struct Case {
    const char* name;
    int layer;
  } cases[] = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
               {"Grid", 8},    {"BathObj", 9},       {"Character", 10},     {"House", 11}, {"Nope", -1}, {"", -1}};
  for (auto& c : cases) EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
  EXPECT_EQ(LayerMask::GetMask({"Grid", "BathObj"}), (1 << 8) | (1 << 9));
  EXPECT_EQ(LayerMask::GetMask({"Grid", "NoSuchLayer"}), 1 << 8);
  EXPECT_EQ(LayerMask::LayerToName(9), "BathObj");
  EXPECT_EQ(LayerMask::LayerToName(3), "");
}

TEST_F(PhysicsTest, RaycastTable) {
  Box("floor", "Grid", {0, 0, 5});
  // A 2 x 2 x 2 box turned 45 degrees: an oriented face in front of the ray.
  Box("bath", "BathObj", {0, 0, 10}, {0, 45, 0}, Vec3(2));
  Box("wall", "Default", {0, 0, 15});
  Box("ignored", "Ignore Raycast", {0, 0, 3});
  // An inactive object and, on the next line, a disabled collider: both stand in the ray's path,
  // yet appear in no result, not even with every layer in the mask.
  Box("hidden", "Default", {0, 0, 7})->Owner()->SetActive(false);
  Box("off", "Default", {0, 0, 8})->SetEnabled(false);

  const int all = LayerMask::kEverything;
  // At x = 0.5 the ray runs along the very side of the unit boxes, which still counts as a hit.
  // The turned box reaches sqrt(2) = 1.41 to each side, so x = 1.2 meets it alone. Its face at x =
  // 0.5 lies at z = 9.09, just past the length of 9, and the nearest box starts at 2.5, past the
  // length of 2.
  struct Case {
    const char* name;
    Vec3 origin;
    int mask;
    float maxDistance;
    std::vector<std::string> hits;
  } cases[] = {
      {"default mask skips Ignore Raycast", {0.5f, 0, 0}, LayerMask::kDefaultRaycastLayers, Physics::kInfinity,
       {"floor", "bath", "wall"}},
      {"everything", {0.5f, 0, 0}, all, Physics::kInfinity, {"ignored", "floor", "bath", "wall"}},
      {"named mask", {0.5f, 0, 0}, LayerMask::GetMask({"Grid", "BathObj"}), Physics::kInfinity, {"floor", "bath"}},
      {"one layer", {0.5f, 0, 0}, LayerMask::GetMask({"BathObj"}), Physics::kInfinity, {"bath"}},
      {"length cuts off", {0.5f, 0, 0}, LayerMask::kDefaultRaycastLayers, 9.0f, {"floor"}},
      {"too short", {0.5f, 0, 0}, all, 2.0f, {}},
      {"beside everything", {3, 0, 0}, all, Physics::kInfinity, {}},
      {"only the turned box is wide enough", {1.2f, 0, 0}, all, Physics::kInfinity, {"bath"}},
      {"from inside a box, it is not hit", {0, 0, 5}, all, Physics::kInfinity, {"bath", "wall"}},
  };
  for (auto& c : cases) {
    const Ray ray(c.origin, {0, 0, 1});
    auto hits = Physics::RaycastAll(ray, c.maxDistance, c.mask);
    EXPECT_EQ(Names(hits), c.hits) << c.name;
    // Both calls must agree: the single hit is the first of the list, and an empty list means no
    // value.
    auto nearest = Physics::Raycast(ray, c.maxDistance, c.mask);
    ASSERT_EQ(nearest.has_value(), !c.hits.empty()) << c.name;
    if (nearest) {
      EXPECT_EQ(nearest->collider->Owner()->Name(), c.hits.front()) << c.name;
    }
  }

  // Point, normal and distance: the plain face and the turned one.
  auto floor = Physics::Raycast(Ray({0.5f, 0, 0}, {0, 0, 1}), Physics::kInfinity, LayerMask::GetMask({"Grid"}));
  ASSERT_TRUE(floor);
  EXPECT_NEAR(floor->distance, 4.5f, 1e-5);
  EXPECT_NEAR(glm::distance(floor->point, Vec3(0.5f, 0, 4.5f)), 0, 1e-5);
  EXPECT_NEAR(glm::distance(floor->normal, Vec3(0, 0, -1)), 0, 1e-5);
  auto bath = Physics::Raycast(Ray({0.5f, 0, 0}, {0, 0, 1}), Physics::kInfinity, LayerMask::GetMask({"BathObj"}));
  ASSERT_TRUE(bath);
  // The near corner is at 10 - 1.414; half a unit to the side the 45 degree face has receded by
  // 0.5, giving 9.086.
  EXPECT_NEAR(bath->distance, 10 - std::sqrt(2.0f) + 0.5f, 1e-4);
  EXPECT_NEAR(glm::distance(bath->normal, Vec3(std::sqrt(0.5f), 0, -std::sqrt(0.5f))), 0, 1e-4);
  EXPECT_EQ(bath->transform, bath->collider->GetTransform());
}

TEST_F(PhysicsTest, CollidersFollowTheirObjectsAndParents) {
  auto* parent = World::CreateObject("parent");
  parent->GetTransform()->SetPosition({10, 0, 0});
  parent->GetTransform()->SetLocalScale({1, 1, 4});
  auto* child = World::CreateObject("child", parent);
  auto* box = child->AddComponent<BoxCollider>();
  box->SetCenter({0, 0, 1});  // local: scaled by the parent to 4 along z
  const Ray ray({10, 0, -20}, {0, 0, 1});
  auto hit = Physics::Raycast(ray);
  ASSERT_TRUE(hit);
  // The centre ends up at z = 1 * 4 = 4 and the depth is 4, so the near face is at 2, which is 22
  // from the origin at -20.
  EXPECT_NEAR(hit->distance, 20 + 4 - 2, 1e-4);
  EXPECT_NEAR(box->GetBounds().Size().z, 4, 1e-5);
  EXPECT_NEAR(box->GetBounds().center.z, 4, 1e-5);

  // Switching off the parent alone must hide the child's collider, and switching it on must bring
  // it back.
  parent->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(ray));
  parent->SetActive(true);
  EXPECT_TRUE(Physics::Raycast(ray));
  World::Destroy(child);
  World::Step(0.01f);
  EXPECT_FALSE(Physics::Raycast(ray));
}

// Bounds take a centre and a full size, so this one spans -1 to 1 and its border counts as inside.
// The ray checks use the grown box, x from -1 to 3 and y up to 5.5: from x = -5 the entry is 4
// away, and y = 9 passes above.
TEST(BoundsTest, EncapsulateContainsAndRays) {
  Bounds b({0, 0, 0}, {2, 2, 2});
  EXPECT_TRUE(b.Contains({1, 1, 1}));
  EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
  b.Encapsulate(Vec3(3, 0, 0));
  EXPECT_EQ(b.Min(), Vec3(-1, -1, -1));
  EXPECT_EQ(b.Max(), Vec3(3, 1, 1));
  b.Encapsulate(Bounds({0, 5, 0}, {1, 1, 1}));
  EXPECT_EQ(b.Max().y, 5.5f);
  EXPECT_NEAR(*b.IntersectRay(Ray({-5, 0, 0}, {1, 0, 0})), 4, 1e-5);
  EXPECT_EQ(*b.IntersectRay(Ray({0, 0, 0}, {1, 0, 0})), 0);  // from inside
  EXPECT_FALSE(b.IntersectRay(Ray({-5, 0, 0}, {-1, 0, 0})));
  EXPECT_FALSE(b.IntersectRay(Ray({-5, 9, 0}, {1, 0, 0})));
}

TEST_F(PhysicsTest, FloorGridConvertsBothWays) {
  auto* o = World::CreateObject("grid");
  auto* grid = o->AddComponent<Grid>();
  // Cell x, y and z are taken from world x, z and y, so the grid lies on the floor. The zero cell
  // size below makes height a flat axis whose cell coordinate stays 0.
  grid->cellSwizzle = GridSwizzle::XZY;
  grid->cellSize = {1, 1, 0};
  // Cells round down, not towards zero: -0.5 belongs to cell -1.
  struct Case {
    Vec3 world;
    Vec3Int cell;
  } cases[] = {
      {{3, 0, 4}, {3, 4, 0}},          // a cell's own corner (its placement position)
      {{3.5f, 0, 4.5f}, {3, 4, 0}},    // inside
      {{3.99f, 7, 4.99f}, {3, 4, 0}},  // height is ignored on a flat axis
      {{11, 0, 11}, {11, 11, 0}},      {{12, 0, 0}, {12, 0, 0}},
      {{-0.5f, 0, 3}, {-1, 3, 0}},     {{0, 0, -0.01f}, {0, -1, 0}},
  };
  for (auto& c : cases) EXPECT_EQ(grid->WorldToCell(c.world), c.cell) << c.world.x << "," << c.world.z;
  EXPECT_EQ(grid->CellToWorld({3, 4, 0}), Vec3(3, 0, 4));
  // The centre is half a cell from the corner on the two sized axes, while the flat one adds
  // nothing.
  EXPECT_EQ(grid->GetCellCenterWorld({3, 4, 0}), Vec3(3.5f, 0, 4.5f));

  // A height axis of its own: y maps to the third cell coordinate.
  grid->cellSize = {1, 1, 1};
  EXPECT_EQ(grid->WorldToCell({3, 1, 4}), Vec3Int(3, 4, 1));
  EXPECT_EQ(grid->WorldToCell({3, -1, 4}), Vec3Int(3, 4, -1));
}

TEST_F(PhysicsTest, PlacedGridRoundTripsOnAndOffBorders) {
  struct Case {
    GridSwizzle swizzle;
    Vec3 position, euler, size, gap;
  } cases[] = {
      {GridSwizzle::XZY, {-6, 0, -6}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}},
      {GridSwizzle::XZY, {0.1f, 0.3f, 0.2f}, {0, 90, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}},
      {GridSwizzle::XYZ, {1, 2, 3}, {0, 0, 30}, {2, 1, 1}, {0.25f, 0.25f, 0}},
      {GridSwizzle::ZXY, {0, 0, 0}, {10, 20, 30}, {1, 2, 3}, {0, 0, 0}},
  };
  // Moved, turned and gapped grids, each with 256 cells on both sides of zero, converted to the
  // world and back.
  for (auto& c : cases) {
    World::Reset();
    auto* o = World::CreateObject("grid");
    o->GetTransform()->SetPosition(c.position);
    o->GetTransform()->SetEulerAngles(c.euler);
    auto* grid = o->AddComponent<Grid>();
    grid->cellSwizzle = c.swizzle;
    grid->cellSize = c.size;
    grid->cellGap = c.gap;
    for (int x = -3; x <= 12; ++x)
      for (int y = -3; y <= 12; ++y) {
        // A flat third axis only has cell 0. Otherwise the remainder gives -2 to 2, since it takes
        // the sign of x + y, so negative layers are covered too.
        const Vec3Int cell(x, y, c.size.z > 0 ? (x + y) % 3 : 0);
        // The strict case: a corner lies on the border between cells, where the smallest rounding
        // error in a turned grid could tip it into the neighbour. The centre below is half a cell
        // from any border.
        EXPECT_EQ(grid->WorldToCell(grid->CellToWorld(cell)), cell) << x << "," << y << " corner";
        EXPECT_EQ(grid->WorldToCell(grid->GetCellCenterWorld(cell)), cell) << x << "," << y << " centre";
      }
  }
}

}  // namespace
