// Placed furniture on the floor: the cells each piece holds through presses, drags, releases,
// turns and take-backs, driven by injected pointer input through the arrangement input.
#include <functional>

#include "engine/ui/canvas.h"
#include "framework/core/k_event_handler.h"
#include "game/arrangement/global_button.h"
#include "tests/game/arrangement/arrangement_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec3;

// Adds the component that turns pointer events into picks and drags to the floor set up by the
// base fixture. Tests read its _target to see whether a piece is still being held.
class BathObjectTest : public ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    input = Engine::World::CreateObject("Input")->AddComponent<InputArrangement>();
  }
  // Rounded because an angle read back from a rotation can be off by a tiny fraction, which would
  // break the exact comparisons with 90 or 180.
  static float Yaw(BathObject* b) { return std::round(b->GetTransform()->EulerAngles().y); }
  InputArrangement* input = nullptr;
};

TEST_F(BathObjectTest, OccupancyStaysExactThroughEverySequence) {
  // The step lambdas capture these by reference. The whole table is built while they are still
  // null, and each is filled in only when the step that makes its piece runs.
  BathObject *a = nullptr, *b = nullptr, *c = nullptr, *e = nullptr;
  int rollBacks = 0;
  KEventHandler::RegisterEvent(BathObject::kRollBackEvent, [&](MbListItem_DragFurniture*) { ++rollBacks; });
  struct Step {
    const char* what;
    std::function<void()> act;
    CellSet held;
  };
  // The steps form one sequence: each starts from the floor the previous one left, and its set
  // lists the cells held by all pieces, not just the one that moved. A new step in the middle
  // therefore changes the expected sets after it.
  const Step steps[] = {
      {"a two-cell piece at (3, 3) facing +x", [&] { a = MakePiece("A", 2, 3, 3); }, {{3, 3}, {4, 3}}},
      {"a press without movement re-takes its own cells", [&] { DragCells(3, 3, 3, 3); }, {{3, 3}, {4, 3}}},
      {"a drop at (11, 3) runs off the grid and is refused", [&] { DragCells(3, 3, 11, 3); }, {{3, 3}, {4, 3}}},
      {"a drop at (10, 3) is accepted", [&] { DragCells(3, 3, 10, 3); }, {{10, 3}, {11, 3}}},
      {"a single-cell piece at (6, 6)", [&] { b = MakePiece("B", 1, 6, 6); }, {{10, 3}, {11, 3}, {6, 6}}},
      {"a drop whose first cell is held is refused", [&] { DragCells(10, 3, 6, 6); }, {{10, 3}, {11, 3}, {6, 6}}},
      {"a drop whose second cell is held is refused", [&] { DragCells(10, 3, 5, 6); }, {{10, 3}, {11, 3}, {6, 6}}},
      {"a drop beside it is accepted", [&] { DragCells(10, 3, 4, 6); }, {{4, 6}, {5, 6}, {6, 6}}},
      {"a drop off the floor returns the piece", [&] { DragCells(4, 6, 4, 13); }, {{4, 6}, {5, 6}, {6, 6}}},
      {"a single-cell piece turns and keeps its cell", [&] { b->Rot(); }, {{4, 6}, {5, 6}, {6, 6}}},
      {"a three-cell piece at (2, 8); a piece at (2, 7) blocks its +90 run",
       [&] {
         // C faces +x and holds (2, 8) to (4, 8). A +90 turn would run towards -z through (2, 7),
         // which D holds, so Rot has to go on to the next facing: 180 degrees, with (2, 8), (1, 8)
         // and (0, 8).
         c = MakePiece("C", 3, 2, 8);
         MakePiece("D", 1, 2, 7);
       },
       {{4, 6}, {5, 6}, {6, 6}, {2, 8}, {3, 8}, {4, 8}, {2, 7}}},
      {"it turns straight to 180 degrees", [&] { c->Rot(); }, {{4, 6}, {5, 6}, {6, 6}, {2, 8}, {1, 8}, {0, 8}, {2, 7}}},
      {"a corner piece with every other facing blocked keeps its place",
       [&] {
         // E holds (0, 0) and (1, 0). Its second cell would be (0, -1) at +90 and (-1, 0) at 180,
         // both off the grid, and (0, 1) at 270, which F holds. With no facing left, Rot must
         // leave both the cells and the angle alone.
         e = MakePiece("E", 2, 0, 0);
         MakePiece("F", 1, 0, 1);
         e->Rot();
       },
       {{4, 6}, {5, 6}, {6, 6}, {2, 8}, {1, 8}, {0, 8}, {2, 7}, {0, 0}, {1, 0}, {0, 1}}},
      {"taking a piece back frees its run", [&] { a->RollBack(); }, {{6, 6}, {2, 8}, {1, 8}, {0, 8}, {2, 7}, {0, 0}, {1, 0}, {0, 1}}},
      {"taking it back twice changes nothing", [&] { a->RollBack(); }, {{6, 6}, {2, 8}, {1, 8}, {0, 8}, {2, 7}, {0, 0}, {1, 0}, {0, 1}}},
      {"a new piece takes the freed cells", [&] {
         // Nothing touches A after this point, so its second take-back has to stay in an earlier
         // step than this one.
         Frames();
         MakePiece("G", 2, 4, 6);
       },
       {{4, 6}, {5, 6}, {6, 6}, {2, 8}, {1, 8}, {0, 8}, {2, 7}, {0, 0}, {1, 0}, {0, 1}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // A mismatch does not stop the loop, and later steps build on the wrong floor, so the first
    // failing step is the one to look at.
    EXPECT_EQ(Held(), step.held);
  }
  // The cells of a one-cell piece look the same at every facing, so only the angle can show that B
  // turned.
  EXPECT_EQ(Yaw(b), 90);
  EXPECT_EQ(Yaw(c), 180);
  EXPECT_EQ(Yaw(e), 0);
  // A was taken back twice, but only the call that really released it may raise the event.
  EXPECT_EQ(rollBacks, 1);
  EXPECT_TRUE(log->Contains("타일 해지(ID)"));
}

TEST_F(BathObjectTest, QuarterTurnsCycleThroughTheFourFacings) {
  auto* o = Engine::World::CreateObject("Turner");
  float seen[5];
  // Each pass reads the angle before turning, so the five readings show the start and four turns.
  // The last must come back as 0, not 360.
  for (float& yaw : seen) {
    yaw = std::round(o->GetTransform()->EulerAngles().y);
    BathObject::QuarterTurn(o->GetTransform());
  }
  EXPECT_EQ(std::vector<float>(seen, seen + 5), (std::vector<float>{0, 90, 180, 270, 0}));
}

TEST_F(BathObjectTest, TheFloorMarkerCoversTheRunWithOneRepeatPerCell) {
  BathObject* piece = MakePiece("Sofa", 3, 5, 5);
  Engine::SceneObject* marker = piece->Owner()->Child(1);
  // The piece covers x = 5, 6 and 7, so the middle of its run lies (3 - 1) / 2 = 1 cell from its
  // own origin. The marker is centred there and stretched to 3.
  EXPECT_EQ(marker->GetTransform()->LocalPosition(), Vec3(1, 0, 0));
  EXPECT_EQ(marker->GetTransform()->LocalScale(), Vec3(3, 1, 1));
  auto* renderer = marker->GetComponent<Engine::MeshRenderer>();
  EXPECT_EQ(renderer->material->mainTextureScale, Engine::Vec2(3, 1));
  // Its own copy: another piece's marker keeps its scale.
  BathObject* other = MakePiece("Chair", 1, 8, 8);
  EXPECT_EQ(other->Owner()->Child(1)->GetComponent<Engine::MeshRenderer>()->material->mainTextureScale,
            Engine::Vec2(1, 1));
  EXPECT_EQ(piece->_cells.size(), 3u);
}

TEST_F(BathObjectTest, PointerOverTheInterfaceNeitherPicksNorStrandsAPiece) {
  BathObject* a = MakePiece("A", 2, 3, 3);
  Engine::SceneObject* canvas = MakeCanvas();
  const Engine::Vec2 over = Screen(3, 3);
  // The box starts 40 before the point and is 80 wide, which puts the screen position of cell (3,
  // 3) at its centre.
  Engine::SceneObject* panel = MakeBox(canvas, "Panel", over - Engine::Vec2(40), Engine::Vec2(80));
  // A press over the panel is ignored even with the piece behind it.
  DragCells(3, 3, 7, 7);
  EXPECT_EQ(Held(), (CellSet{{3, 3}, {4, 3}}));
  EXPECT_FALSE(input->_target);
  // A drag that ends over the interface puts the piece back on its run.
  panel->SetActive(false);
  // This box covers only the drop point. The press at (3, 3) must still reach the piece, or there
  // would be no drag to end.
  MakeBox(canvas, "Strip", Screen(8, 8) - Engine::Vec2(40), Engine::Vec2(80));
  MoveTo(Screen(3, 3));
  Press(Screen(3, 3));
  MoveTo(Screen(6, 6));
  // The cells are given up as soon as the drag moves, so a piece in hand holds nothing until it is
  // dropped or returned.
  EXPECT_EQ(Held(), CellSet{});
  MoveTo(Screen(8, 8));
  Release(Screen(8, 8));
  EXPECT_EQ(Held(), (CellSet{{3, 3}, {4, 3}}));
  // The cells and the transform are restored separately, so both are checked. Cell (3, 3) is world
  // position (3, 0, 3).
  EXPECT_EQ(a->GetTransform()->Position(), Vec3(3, 0, 3));
  EXPECT_FALSE(input->_target);
}

TEST_F(BathObjectTest, ClosingTheArrangementMidDragReturnsThePiece) {
  BathObject* a = MakePiece("A", 2, 3, 3);
  MoveTo(Screen(3, 3));
  Press(Screen(3, 3));
  MoveTo(Screen(6, 5));
  EXPECT_EQ(a->GetTransform()->Position(), Vec3(6, 0, 5));
  // Switching the input off has to return the piece at once, because the release may come when
  // nobody is listening.
  input->Owner()->SetActive(false);
  EXPECT_EQ(Held(), (CellSet{{3, 3}, {4, 3}}));
  EXPECT_EQ(a->GetTransform()->Position(), Vec3(3, 0, 3));
  // The late release must not drop the piece at (6, 5), where the pointer still is.
  Release(Screen(6, 5));
  EXPECT_EQ(Held(), (CellSet{{3, 3}, {4, 3}}));
}

TEST_F(BathObjectTest, ButtonsStandAtThePieceOnEveryCanvasShapeAndNeverBelowTheLimit) {
  struct Case {
    Vec3 viewport;
    Engine::Vec2 canvas;
    Engine::Vec2 expected;
  } cases[] = {
      {{0.5f, 0.5f, 10}, {1920, 1080}, {0, 0}},
      {{0.75f, 0.25f, 10}, {1920, 1080}, {480, -270}},
      {{0.5f, 0.02f, 10}, {1920, 1080}, {0, -400}},    // near the bottom: held at 400 below the centre
      {{0.25f, 0.75f, 10}, {1662, 1247}, {-415.5f, 311.75f}},  // a 4:3 screen's canvas
      {{1.0f, 0.5f, 10}, {2120, 978}, {1060, 0}},     // a wide phone's canvas
  };
  for (const auto& c : cases) {
    // The expected place is (viewport - 0.5) * canvas, measured from the canvas centre: 0.25 *
    // 1920 = 480 and -0.25 * 1080 = -270. For the low case -0.48 * 1080 = -518.4, which is raised
    // to -400.
    const Engine::Vec2 at = GlobalButton::PlaceFor(c.viewport, c.canvas);
    EXPECT_NEAR(at.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(at.y, c.expected.y, 1e-3f);
  }
}

TEST_F(BathObjectTest, APressShowsTheButtonsThatTurnAndTakeBackThePiece) {
  Engine::SceneObject* canvas = MakeCanvas();
  auto* holder = Engine::CreateUiObject("GlobalButton", canvas);
  // The holder stays inactive until both button fields are set, so that GlobalButton finds them
  // when it is switched on below.
  holder->SetActive(false);
  auto* rotObject = MakeBox(holder, "Rot", Engine::Vec2(0), Engine::Vec2(100));
  auto* backObject = MakeBox(holder, "Back", Engine::Vec2(200, 0), Engine::Vec2(100));
  auto* buttons = holder->AddComponent<GlobalButton>();
  buttons->_button_Rot = rotObject->AddComponent<Engine::Button>();
  buttons->_button_RollBack = backObject->AddComponent<Engine::Button>();
  holder->SetActive(true);
  EXPECT_FALSE(holder->ActiveSelf());  // hidden until a piece is pressed
  BathObject* a = MakePiece("A", 2, 3, 3);
  // Pressing and releasing on the same cell selects the piece without moving it.
  DragCells(3, 3, 3, 3);
  ASSERT_TRUE(holder->ActiveSelf());
  buttons->_button_Rot->onClick.Invoke();
  EXPECT_EQ(Yaw(a), 90);  // its +90 run (towards -z) is free, so the first turn is taken
  buttons->_button_RollBack->onClick.Invoke();
  EXPECT_FALSE(holder->ActiveSelf());
  EXPECT_EQ(Held(), CellSet{});
  // A press on the bare floor hides them.
  BathObject* b = MakePiece("B", 1, 8, 8);
  DragCells(8, 8, 8, 8);
  ASSERT_TRUE(holder->ActiveSelf());
  // Cell (1, 10) is well away from B, so the press meets only floor. It must hide the buttons and
  // leave B's cell held.
  MoveTo(Screen(1, 10));
  Press(Screen(1, 10));
  Release(Screen(1, 10));
  EXPECT_FALSE(holder->ActiveSelf());
  EXPECT_EQ(Held(), (CellSet{{8, 8}}));
  EXPECT_TRUE(b);
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
