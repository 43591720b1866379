/*
 * Checks how world positions and cell coordinates lead to shared cell records on a 12 by 12 floor.
 * A record is made on the first lookup of its cell and handed out again afterwards, so many checks
 * compare pointers rather than contents. Whether a cell is free is a flag on that record, which
 * the release and neighbour tests set by hand. The records belong to the class, not to a test
 * object, so a grid must exist before a lookup and old records must be cleared before a floor is
 * rebuilt.
 */
#include <optional>

#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/arrangement/data_cell.h"
#include "game/arrangement/grid_tile.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec3;
using Cell = std::optional<glm::ivec2>;

class GridTileTest : public ShellTest {};

TEST_F(GridTileTest, WorldPositionsFindTheirCellOrNone) {
  MakeGrid();
  // Checked first so that a badly placed grid stops the test here instead of showing up as many
  // wrong cells in the table.
  ASSERT_TRUE(GridTile::CheckGridConversion());
  // Cells are centred on whole coordinates, so cell 3 reaches from 2.5 to 3.5 and the floor from
  // -0.5 to 11.5. That puts 11.49 in cell 11 and 11.5 outside. NaN and 1e30 have no int value, and
  // converting them would be undefined in C++, so they must give no record.
  struct Case {
    Vec3 pos;
    Cell cell;
  } cases[] = {
      {{0, 0, 0}, glm::ivec2(0, 0)},          {{11, 0, 11}, glm::ivec2(11, 11)},
      {{3, 0, 4}, glm::ivec2(3, 4)},          {{3.4f, 0, 4.45f}, glm::ivec2(3, 4)},
      {{2.6f, 0, 3.6f}, glm::ivec2(3, 4)},    {{3, 7.5f, 4}, glm::ivec2(3, 4)},  // height is ignored
      {{3, -2, 4}, glm::ivec2(3, 4)},         {{-0.49f, 0, -0.49f}, glm::ivec2(0, 0)},
      {{11.49f, 0, 11.49f}, glm::ivec2(11, 11)},
      {{12, 0, 0}, std::nullopt},             {{0, 0, 12}, std::nullopt},
      {{-1, 0, 3}, std::nullopt},             {{11.5f, 0, 3}, std::nullopt},
      {{-0.51f, 0, 3}, std::nullopt},         {{3, 0, -0.6f}, std::nullopt},
      {{NAN, 0, 3}, std::nullopt},            {{1e30f, 0, 3}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.pos.x << ", " << c.pos.y << ", " << c.pos.z);
    auto record = GridTile::GetGridInfo(c.pos);
    ASSERT_EQ(record != nullptr, c.cell.has_value());
    if (!record) continue;
    EXPECT_EQ(record->CellIndex(), c.cell->x);
    // The second cell coordinate is the line and follows world z, not y.
    EXPECT_EQ(record->Line(), c.cell->y);
    // The record is the one found at the cell's own placement position.
    EXPECT_EQ(record, GridTile::GetGridInfo(record->_pos));
  }
}

TEST_F(GridTileTest, RecordsAreMadeOnceWithIdsInLookupOrder) {
  MakeGrid();
  auto a = GridTile::GetGridInfo(glm::ivec3(3, 4, 0));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->CellID(), 0);
  EXPECT_EQ(a->_pos, Vec3(3, 0, 4));
  EXPECT_EQ(a->Line(), 4);
  EXPECT_EQ(a->CellIndex(), 3);
  EXPECT_TRUE(a->IsEmpty);
  // Position (3.2, 3.9) rounds to cell (3, 4), so the same record comes back and no id is used up.
  // That is why the next new cell gets id 1.
  EXPECT_EQ(GridTile::GetGridInfo(Vec3(3.2f, 0, 3.9f)), a);
  auto b = GridTile::GetGridInfo(Vec3(5, 0, 5));
  EXPECT_EQ(b->CellID(), 1);
  EXPECT_EQ(GridTile::CellCount(), 2u);
  // Out of range coordinates make no record.
  EXPECT_FALSE(GridTile::GetGridInfo(glm::ivec3(12, 0, 0)));
  EXPECT_FALSE(GridTile::GetGridInfo(glm::ivec3(0, -1, 0)));
  EXPECT_EQ(GridTile::CellCount(), 2u);
}

TEST_F(GridTileTest, EveryFloorRayFindsTheCellAtItsOwnPosition) {
  MakeGrid();
  MakeFloor();
  // A quarter-view camera above the house, as in the lobby.
  auto* camObject = Engine::World::CreateObject("Camera");
  camObject->GetTransform()->SetPosition(Vec3(-4, 12, -4));
  camObject->GetTransform()->SetEulerAngles(Vec3(45, 45, 0));
  auto* cam = camObject->AddComponent<Engine::Camera>();
  // Limits the ray to the Grid layer, so nothing on another layer can be hit in its place.
  const int mask = Engine::LayerMask::GetMask({"Grid"});
  int hits = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const Vec3 centre(x, 0, y);
      // Besides the centre, two points near the cell's edges are tried. Offsets stay below 0.5,
      // since beyond that the point belongs to a neighbour.
      for (const Vec3 offset : {Vec3(0), Vec3(0.4f, 0, 0.4f), Vec3(-0.4f, 0, 0.3f)}) {
        // Goes from world to screen and back along a ray, so a small error in the camera or the
        // hit point could push an edge point into the next cell.
        const Vec3 screen = cam->WorldToScreenPoint(centre + offset);
        auto hit = Engine::Physics::Raycast(cam->ScreenPointToRay(Engine::Vec2(screen)), Engine::Physics::kInfinity, mask);
        ASSERT_TRUE(hit) << x << "," << y;
        ++hits;
        auto record = GridTile::GetGridInfo(hit->point);
        ASSERT_TRUE(record) << x << "," << y;
        EXPECT_EQ(record, GridTile::GetGridInfo(centre)) << x << "," << y;
      }
    }
  }
  // Three rays for each of the 144 cells, 432 in all, which shows that no part of the loops was
  // skipped.
  EXPECT_EQ(hits, 144 * 3);
}

TEST_F(GridTileTest, AGridWithoutTheHalfCellOffsetIsReported) {
  // Places the grid at the origin instead of the default position used by the other tests. The
  // mismatch must be both returned and logged as an error.
  MakeGrid(Vec3(0));
  EXPECT_FALSE(GridTile::CheckGridConversion());
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "GridTile: the floor grid puts"));
}

TEST_F(GridTileTest, LookupsNeedAGridAndForgetRecordsWhenItGoes) {
  EXPECT_FALSE(GridTile::GetGridInfo(Vec3(1, 0, 1)));
  auto* grid = MakeGrid();
  auto kept = GridTile::GetGridInfo(Vec3(1, 0, 1));
  ASSERT_TRUE(kept);
  // Destroyed at once, so the lookups below already run without a grid.
  Engine::World::DestroyImmediate(grid);
  EXPECT_EQ(GridTile::Instance(), nullptr);
  EXPECT_FALSE(GridTile::GetGridInfo(Vec3(1, 0, 1)));
  EXPECT_EQ(GridTile::CellCount(), 0u);
  EXPECT_EQ(kept->CellIndex(), 1);  // holders keep a valid record
}

TEST_F(GridTileTest, MoveOutFreesARunAndLogsEachCellInOrder) {
  MakeGrid();
  // An empty run is not an error, but it frees nothing: the result is false and no release is
  // logged.
  EXPECT_FALSE(GridTile::MoveOutCellInfo({}));
  EXPECT_FALSE(log->Contains("타일 해지"));
  auto a = GridTile::GetGridInfo(glm::ivec3(1, 1, 0));
  auto b = GridTile::GetGridInfo(glm::ivec3(2, 1, 0));
  a->IsEmpty = b->IsEmpty = false;
  // Listed against the order of their ids, so the log can only match if the cells are released in
  // the order given.
  std::vector<std::shared_ptr<Data_Cell>> run{b, a};
  EXPECT_TRUE(GridTile::MoveOutCellInfo(run));
  EXPECT_TRUE(a->IsEmpty);
  EXPECT_TRUE(b->IsEmpty);
  std::vector<std::string> released;
  for (auto& line : log->Lines())
    if (line.text.find("타일 해지(ID) : ") != std::string::npos) released.push_back(line.text);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_NE(released[0].find(": 1"), std::string::npos);  // b was made second
  EXPECT_NE(released[1].find(": 0"), std::string::npos);
}

TEST_F(GridTileTest, NearestFreeNeighbour) {
  MakeGrid();
  // Only the left and right cells of the same line are candidates, and the free one nearer the
  // target wins. For target (2, 0, 6) the left cell (4, 5) is about 2.2 away and the right cell
  // (6, 5) about 4.1. Target (5, 0, 9) is equally far from both, and the left one is kept because
  // it is tried first.
  struct Case {
    const char* name;
    glm::ivec2 cell;
    std::vector<glm::ivec2> occupied;
    Vec3 target;
    Cell expected;
  } cases[] = {
      {"target nearer the right", {5, 5}, {{5, 5}}, {7, 0, 5}, glm::ivec2(6, 5)},
      {"target nearer the left", {5, 5}, {{5, 5}}, {2, 0, 6}, glm::ivec2(4, 5)},
      {"equal distances keep the first candidate", {5, 5}, {{5, 5}}, {5, 0, 9}, glm::ivec2(4, 5)},
      {"left occupied", {5, 5}, {{5, 5}, {4, 5}}, {0, 0, 5}, glm::ivec2(6, 5)},
      {"both sides occupied", {5, 5}, {{5, 5}, {4, 5}, {6, 5}}, {5, 0, 6}, std::nullopt},
      {"left edge", {0, 3}, {{0, 3}}, {-5, 0, 3}, glm::ivec2(1, 3)},
      {"right edge", {11, 3}, {{11, 3}}, {20, 0, 3}, glm::ivec2(10, 3)},
      // The search looks along the row only: a free cell in front or behind is not a candidate.
      {"row blocked, column free", {5, 5}, {{5, 5}, {4, 5}, {6, 5}}, {5, 0, 4}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a fresh floor, or cells marked as held by an earlier case would still block
    // this one.
    GridTile::ResetClassState();
    Engine::World::Reset();
    Kavo::ResetFrameworkState();
    MakeGrid();
    for (auto o : c.occupied) GridTile::GetGridInfo(glm::ivec3(o.x, o.y, 0))->IsEmpty = false;
    auto from = GridTile::GetGridInfo(glm::ivec3(c.cell.x, c.cell.y, 0));
    auto found = from->GetNearNeighborCell(c.target);
    ASSERT_EQ(found != nullptr, c.expected.has_value());
    if (found) {
      EXPECT_EQ(glm::ivec2(found->CellIndex(), found->Line()), *c.expected);
    }
  }
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
