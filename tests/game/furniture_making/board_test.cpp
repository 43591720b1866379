// The making board: blocks dragged from their buttons onto the outlines, the board's own counts
// and when they reach the child's record, making the piece, and closing at awkward moments.
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/paths.h"
#include "engine/render/screen.h"
#include "framework/core/k_util.h"
#include "game/furniture_making/dot_line_block.h"
#include "tests/game/furniture_making/furniture_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec2;

class BoardTest : public FurnitureTest {
 protected:
  void SetUp() override {
    FurnitureTest::SetUp();
    MakeWindows();
  }
  Engine::SceneObject* MakeButton() { return board->MakeButton->Owner(); }
  // The chair: two squares and three planks.
  void FillChair() {
    for (const char* o : {"Outline_Block0_0", "Outline_Block0_1"}) Drag("Block0", o);
    for (const char* o : {"Outline_Block1_0", "Outline_Block1_1", "Outline_Block1_2"}) Drag("Block1", o);
  }
  const std::vector<std::string>& Made() { return MbNetDataCenter::User->Furnitures; }
};

TEST_F(BoardTest, CountsAreTheBoardsOwnUntilThePieceIsMade) {
  OpenBoard("Chair");
  EXPECT_EQ(board->FurnitureName->GetText(), "의자");
  EXPECT_FALSE(MakeButton()->ActiveSelf());
  EXPECT_EQ(Label("Block0"), "X 20");

  // During a drag the count is one lower; a drop off every outline gives it back.
  const Vec2 from = Centre(Named("Block0"));
  MoveTo(from);
  Press(from);
  MoveTo(from + Vec2(0, 60));
  MoveTo(Vec2(300, 900));
  EXPECT_EQ(Label("Block0"), "X 19");
  EXPECT_NE(Named("DragBlock0"), nullptr);
  Release(Vec2(300, 900));
  EXPECT_EQ(Label("Block0"), "X 20");
  Frames(30);
  EXPECT_EQ(CountNamed("DragBlock0"), 1) << "the rejected block shakes and fades first";
  Frames(70);
  EXPECT_EQ(CountNamed("DragBlock0"), 0) << "and is gone about 1.5 s later";

  // On an outline of another kind: rejected too.
  Drag("Block0", "Outline_Block1_0");
  EXPECT_EQ(Label("Block0"), "X 20");
  // Fitted: it stays, and so does the lower count; the record is untouched.
  Drag("Block0", "Outline_Block0_0");
  EXPECT_EQ(Label("Block0"), "X 19");
  Frames(40);
  Engine::SceneObject* fitted = Named("DragBlock0");
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(Vec2(fitted->GetTransform()->Position()), Vec2(Named("Outline_Block0_0")->GetTransform()->Position()));
  EXPECT_EQ(Owned(), MbBlockCounts(20, 50, 15, 15));
  // A filled outline takes no second block.
  Drag("Block0", "Outline_Block0_0");
  EXPECT_EQ(Label("Block0"), "X 19");

  // Closed without making: nothing is spent and the drawing goes.
  Tap(board->Owner(), "Btn_Back");
  EXPECT_EQ(states.back(), eLobbySceneState::FurnitureMakingSelection);
  Frames();
  EXPECT_EQ(Owned(), MbBlockCounts(20, 50, 15, 15));
  EXPECT_EQ(CountNamed("DragBlock0"), 0);
  EXPECT_EQ(CountNamed("Outline_Block0_0"), 0);
  EXPECT_TRUE(Made().empty());
}

TEST_F(BoardTest, MakingSpendsTheCostOnceAndAddsOneVariant) {
  OpenBoard("Chair");
  FillChair();
  EXPECT_EQ(Label("Block1"), "X 47");
  EXPECT_TRUE(MakeButton()->ActiveSelf());
  Frames(40);
  Tap(board->Owner(), "Btn_Make");
  ASSERT_EQ(Made().size(), 1u);
  EXPECT_TRUE(Made()[0] == "Chair_0" || Made()[0] == "Chair_1" || Made()[0] == "Chair_2") << Made()[0];
  EXPECT_EQ(Owned(), MbBlockCounts(18, 47, 15, 15));
  EXPECT_TRUE(board->PopupO->ActiveSelf());
  ASSERT_TRUE(board->Finish->GetSprite());
  // A second press (by a script or a fast finger before the pop-up covers the button) makes
  // nothing more.
  board->MakeButton->Press();
  board->OnClick_Make();
  EXPECT_EQ(Made().size(), 1u);
  EXPECT_EQ(Owned(), MbBlockCounts(18, 47, 15, 15));
  Tap(board->Owner(), "PopupO/Panel/Btn_OK");
  EXPECT_EQ(states.back(), eLobbySceneState::FurnitureMakingSelection);
  EXPECT_FALSE(board->PopupO->ActiveSelf());
  EXPECT_EQ(Label("Block0"), "X 18");
}

// Every variant of a piece can come out of the board, the last one too.
TEST_F(BoardTest, EachVariantCanBeMade) {
  KUtil::SetRandomSeed(3);
  Owned() = MbBlockCounts(100, 100, 100, 100);
  std::set<std::string> made;
  for (int i = 0; i < 12 && made.size() < 3; ++i) {
    OpenBoard("Chair");
    FillChair();
    board->OnClick_Make();
    ASSERT_EQ(Made().size(), static_cast<std::size_t>(i + 1));
    made.insert(Made().back());
  }
  EXPECT_EQ(made, (std::set<std::string>{"Chair_0", "Chair_1", "Chair_2"}));
}

TEST_F(BoardTest, MakeDoesNothingUntilEveryOutlineIsFilled) {
  OpenBoard("Chair");
  Drag("Block0", "Outline_Block0_0");
  board->OnClick_Make();
  EXPECT_TRUE(Made().empty());
  EXPECT_EQ(Owned(), MbBlockCounts(20, 50, 15, 15));
}

// The board keeps screen-pixel world units, so drops land where they are seen at any size, with
// the mouse and with a finger; the lamp has every kind, the half circle among them.
TEST_F(BoardTest, EveryKindFitsWithMouseAndFingerAtEachScreenSize) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 768}}) {
    for (bool finger : {false, true}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << (finger ? " finger" : " mouse"));
      Engine::World::Reset();
      Kavo::ResetFrameworkState();
      MbNetDataCenter::Reset();
      DataInfoManager::Initialize();
      Engine::Screen::SetSize(w, h);
      states.clear();
      MakeWindows();
      OpenBoard("Lamp");
      for (auto [block, outline] : {std::pair{"Block3", "Outline_Block3_0"}, std::pair{"Block1", "Outline_Block1_0"},
                                    std::pair{"Block0", "Outline_Block0_0"}, std::pair{"Block2", "Outline_Block2_0"},
                                    std::pair{"Block2", "Outline_Block2_1"}}) {
        Engine::SceneObject* from = Named(block);
        Engine::SceneObject* to = Named(outline);
        ASSERT_TRUE(from && to);
        if (finger)
          FingerDrag(Centre(from), Centre(to));
        else
          Drag(Centre(from), Centre(to));
      }
      EXPECT_EQ(Label("Block2"), "X 13");
      EXPECT_TRUE(MakeButton()->ActiveSelf());
      board->OnClick_Make();
      EXPECT_EQ(Owned(), MbBlockCounts(19, 49, 13, 14));
    }
  }
}

TEST_F(BoardTest, ClosingDuringAFlyInOrARejectionLosesNothing) {
  OpenBoard("Chair");
  Drag("Block0", "Outline_Block0_0");  // flying in for half a second
  Drag(Centre(Named("Block1")), Vec2(200, 950));  // shaking and fading
  Tap(board->Owner(), "Btn_Back");
  Frames(120);
  EXPECT_EQ(CountNamed("DragBlock0") + CountNamed("DragBlock1"), 0);
  EXPECT_EQ(Owned(), MbBlockCounts(20, 50, 15, 15));
  // Open again: the counts start from the record and the outlines are all free again.
  Tap("Furniture_Chair");
  Tap(selection->Owner(), "Btn_Make");
  Frames();
  EXPECT_EQ(Label("Block0"), "X 20");
  EXPECT_EQ(DotLine_Block::FreeBlocks(eBlockType::Block0).size(), 2u);
  FillChair();
  board->OnClick_Make();
  EXPECT_EQ(Owned(), MbBlockCounts(18, 47, 15, 15));
}

TEST_F(BoardTest, OneBlockFollowsThePointerAtATime) {
  OpenBoard("Chair");
  auto* square = Named("Block0")->GetComponent<MbListItem_DragBlock>();
  auto* plank = Named("Block1")->GetComponent<MbListItem_DragBlock>();
  const Vec2 from = Centre(Named("Block0"));
  MoveTo(from);
  Press(from);
  MoveTo(from + Vec2(0, 80));
  ASSERT_EQ(MbListItem_DragBlock::Dragging(), square);
  // Another drag beginning meanwhile (a second finger) takes nothing and gives nothing back.
  Engine::PointerEventData other;
  other.position = Centre(Named("Outline_Block1_0"));
  plank->OnBeginDrag(other);
  plank->OnEndDrag(other);
  EXPECT_EQ(plank->TempCount, 50);
  EXPECT_EQ(CountNamed("DragBlock1"), 0);
  // The first drag ends as usual.
  MoveTo(Centre(Named("Outline_Block0_1")));
  Release(Centre(Named("Outline_Block0_1")));
  EXPECT_EQ(square->TempCount, 19);
  EXPECT_EQ(DotLine_Block::FreeBlocks(eBlockType::Block0).size(), 1u);
}

// With no block of a kind left the count shows -1 during the drag, and the drop fits nothing even
// on a free outline of its kind (the counts changed after the row was found affordable).
TEST_F(BoardTest, ABlockTakenWithNoneLeftIsNeverFitted) {
  Owned() = MbBlockCounts(2, 3, 0, 0);
  SetState(eLobbySceneState::FurnitureMakingSelection);
  Frames();
  Tap("Furniture_Chair");
  Owned() = MbBlockCounts(1, 3, 0, 0);
  Tap(selection->Owner(), "Btn_Make");
  ASSERT_TRUE(board->Owner()->ActiveInHierarchy());
  Drag("Block0", "Outline_Block0_0");
  EXPECT_EQ(Label("Block0"), "X 0");
  const Vec2 from = Centre(Named("Block0"));
  const Vec2 to = Centre(Named("Outline_Block0_1"));
  MoveTo(from);
  Press(from);
  MoveTo(from + Vec2(0, 80));
  EXPECT_EQ(Label("Block0"), "X -1");
  MoveTo(to);
  Release(to);
  EXPECT_EQ(Label("Block0"), "X 0");
  EXPECT_EQ(DotLine_Block::FreeBlocks(eBlockType::Block0).size(), 1u);
  // A kind the recipe does not use: always given back.
  Drag("Block2", "Outline_Block1_0");
  EXPECT_EQ(Label("Block2"), "X 0");
}

// A drag template without its component: the instance is removed and no block is taken, so no
// block comes back that was never taken.
TEST_F(BoardTest, ATemplateWithoutItsComponentTakesAndGivesNothing) {
  const std::filesystem::path overlay = std::filesystem::temp_directory_path() / "mb_furniture_overlay";
  std::filesystem::create_directories(overlay / "Resources" / "04. Prefab");
  std::ofstream(overlay / "Resources" / "04. Prefab" / "DragBlock0.json")
      << R"({"objects": [{"name": "Broken", "layer": "UI", "transform": {"type": "RectTransform"},
             "components": [{"type": "Engine.Image"}]}]})";
  Engine::Paths::SetOverlayRoot(overlay);
  OpenBoard("Chair");
  Drag("Block0", "Outline_Block0_0");
  Drag(Centre(Named("Block0")), Vec2(200, 950));
  EXPECT_EQ(Label("Block0"), "X 20");
  EXPECT_EQ(CountNamed("Broken"), 0);
  EXPECT_EQ(DotLine_Block::FreeBlocks(eBlockType::Block0).size(), 2u);
  EXPECT_TRUE(log->Contains("has no Drag_Block"));
  Engine::Paths::SetOverlayRoot({});
  std::filesystem::remove_all(overlay);
}

// A recipe without a drawing shows an empty board that can never be made.
TEST_F(BoardTest, AMissingDrawingLeavesTheBoardEmpty) {
  const std::filesystem::path overlay = std::filesystem::temp_directory_path() / "mb_furniture_overlay_empty";
  std::filesystem::create_directories(overlay / "Resources" / "04. Prefab" / "Furnitures" / "DotBlock");
  std::ofstream(overlay / "Resources" / "04. Prefab" / "Furnitures" / "DotBlock" / "Desk.json")
      << R"({"objects": [{"name": "Empty", "layer": "UI", "transform": {"type": "RectTransform"}}]})";
  Engine::Paths::SetOverlayRoot(overlay);
  OpenBoard("Desk");
  EXPECT_FALSE(MakeButton()->ActiveSelf());
  board->OnClick_Make();
  EXPECT_TRUE(Made().empty());
  Engine::Paths::SetOverlayRoot({});
  std::filesystem::remove_all(overlay);
}

TEST_F(BoardTest, PicturesAndTheirCellSizeFollowTheVariantCount) {
  struct Case {
    std::string recipe;
    int shown;
    Vec2 cell;
    int left;
  };
  for (const Case& c : {Case{"Wardrobe", 1, {400, 400}, 100}, Case{"Lamp", 2, {300, 300}, 0},
                        Case{"Chair", 3, {200, 200}, 0}}) {
    SCOPED_TRACE(c.recipe);
    OpenBoard(c.recipe);
    int shown = 0;
    for (std::size_t i = 0; i < board->FurnitureImages.size(); ++i) {
      Engine::Image* image = board->FurnitureImages[i].Get();
      const bool on = image->Owner()->ActiveSelf();
      shown += on;
      EXPECT_EQ(on, static_cast<int>(i) < c.shown) << i;
      if (on) {
        EXPECT_TRUE(image->GetSprite()) << i;
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(board->_imageGroup->cellSize, c.cell);
    EXPECT_EQ(board->_imageGroup->padding.left, c.left);
    SetState(eLobbySceneState::None);
  }
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
