// The recipe list: affordability and the rows' tint, the cost labels, the marker, the warning and
// where the make and close buttons lead.
#include "tests/game/furniture_making/furniture_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

// Drives the selection window through its real buttons and rows, with the fixture standing in for
// the lobby. Opening the window sets up the rows from the owned counts, a tapped row becomes the
// shared selection, and the make button acts on that selection. Each requested lobby state lands
// in the fixture's list, including those a test sets itself, so tests clear the list before a tap
// whose request they want to see alone.
class SelectionTest : public FurnitureTest {
 protected:
  void SetUp() override {
    FurnitureTest::SetUp();
    MakeWindows();
  }
  // Null when the list has no row for the recipe, or the row lacks its component.
  MbListItem_Furniture* Row(const std::string& recipe) {
    Engine::SceneObject* o = selection->Owner()->FindChild("List/Furniture_" + recipe);
    return o ? o->GetComponent<MbListItem_Furniture>() : nullptr;
  }
  std::vector<std::string> CostLabels() {
    std::vector<std::string> out;
    for (auto& t : selection->NeedBlockUnits) out.push_back(t ? t->GetText() : "<none>");
    return out;
  }
};

// The chair costs (2, 3, 0, 0): a count equal to the cost is enough, one short of any kind is not.
TEST_F(SelectionTest, RowsAreGreyedExactlyWhenSomeKindIsShort) {
  struct Case {
    MbBlockCounts owned;
    bool makeable;
  };
  // In the first case the two zero counts are no obstacle, because the chair needs none of those
  // kinds. In the third and fourth, plenty of the other kinds does not make up for 1 against 2 or
  // 2 against 3.
  for (const Case& c : {Case{{2, 3, 0, 0}, true}, Case{{20, 50, 15, 15}, true}, Case{{1, 50, 15, 15}, false},
                        Case{{20, 2, 15, 15}, false}, Case{{0, 0, 0, 0}, false}}) {
    SCOPED_TRACE(testing::Message() << c.owned[0] << "," << c.owned[1] << "," << c.owned[2] << "," << c.owned[3]);
    // Set before the window opens; the row and the label are checked straight after opening, with
    // no frame run in between.
    Owned() = c.owned;
    SetState(eLobbySceneState::FurnitureMakingSelection);
    MbListItem_Furniture* chair = Row("Chair");
    ASSERT_NE(chair, nullptr);
    EXPECT_EQ(chair->IsMake, c.makeable);
    EXPECT_EQ(chair->Image_Icon->Color(), c.makeable ? Engine::Vec4(1) : Engine::Vec4(0.5f));
    EXPECT_EQ(Label("Block0"), "X " + std::to_string(c.owned[0]));
    SetState(eLobbySceneState::None);
  }
}

TEST_F(SelectionTest, ClickingAShortRecipeWarnsFillsItsCostAndLeadsNowhere) {
  // One Block0 against the chair's two is the only shortage.
  Owned() = MbBlockCounts(1, 50, 15, 15);
  SetState(eLobbySceneState::FurnitureMakingSelection);
  Frames();
  Tap("Furniture_Chair");
  EXPECT_TRUE(selection->WarningText->Owner()->ActiveSelf());
  EXPECT_EQ(CostLabels(), (std::vector<std::string>{"X 2", "X 3", "X 0", "X 0"}));
  EXPECT_EQ(selection->SelectedName->GetText(), "의자");
  // A recipe that cannot be paid is still selected, so the make button has to refuse it by its
  // cost and not for want of a choice.
  EXPECT_EQ(MbListItem_Furniture::Selected.Get(), Row("Chair"));
  // Drops the entry left by opening the window, so an empty list means the button asked for
  // nothing.
  states.clear();
  Tap(selection->Owner(), "Btn_Make");
  EXPECT_TRUE(states.empty()) << "make opened the board for a recipe that cannot be paid";
  // The warning hides itself at the end of its animation.
  Frames(120);
  EXPECT_FALSE(selection->WarningText->Owner()->ActiveSelf());
  // Shown again, it runs its animation again.
  Tap("Furniture_Chair");
  EXPECT_TRUE(selection->WarningText->Owner()->ActiveSelf());
  Frames(120);
  EXPECT_FALSE(selection->WarningText->Owner()->ActiveSelf());
}

// The marker is a single object that is reparented to the row last clicked, so it has to follow
// from Chair to Lamp. The owned counts are left as the fixture's reset gives them, and they cover
// the lamp's cost of (1, 1, 2, 1).
TEST_F(SelectionTest, TheMarkerMovesOntoTheClickedRowAndReopeningResetsTheWindow) {
  SetState(eLobbySceneState::FurnitureMakingSelection);
  Frames();
  Engine::Transform* marker = selection->SelectedImage.Get();
  EXPECT_FALSE(marker->Owner()->ActiveSelf());
  Tap("Furniture_Chair");
  EXPECT_EQ(marker->Parent(), Row("Chair")->GetTransform());
  Tap("Furniture_Lamp");
  EXPECT_EQ(marker->Parent(), Row("Lamp")->GetTransform());
  EXPECT_TRUE(marker->Owner()->ActiveInHierarchy());
  // Compared without z, since only the place on the screen matters.
  EXPECT_EQ(Engine::Vec2(marker->Position()), Engine::Vec2(Row("Lamp")->GetTransform()->Position()));
  EXPECT_FALSE(selection->WarningText->Owner()->ActiveSelf());
  EXPECT_EQ(CostLabels(), (std::vector<std::string>{"X 1", "X 1", "X 2", "X 1"}));

  SetState(eLobbySceneState::None);
  EXPECT_TRUE(MbListItem_Furniture::Selected) << "the choice outlives the window for the board";
  // Opening is what clears the choice, the marker and the costs; closing leaves the choice in
  // place.
  SetState(eLobbySceneState::FurnitureMakingSelection);
  EXPECT_FALSE(MbListItem_Furniture::Selected);
  EXPECT_FALSE(marker->Owner()->ActiveSelf());
  EXPECT_EQ(CostLabels(), (std::vector<std::string>(4, "X 0")));
  // A click while the window is closed reaches no window.
  SetState(eLobbySceneState::None);
  const std::string shown = selection->SelectedName->GetText();
  // Raised by hand because a tap by name finds active objects only, and the closed window has
  // none.
  KEventHandler::ExecuteEvent("SetSelectedFurniture", std::string("x"));
  EXPECT_EQ(selection->SelectedName->GetText(), shown);
}

TEST_F(SelectionTest, MakeOpensTheBoardForAPayableChoiceAndCloseReturnsToTheLobby) {
  SetState(eLobbySceneState::FurnitureMakingSelection);
  Frames();
  states.clear();
  Tap(selection->Owner(), "Btn_Make");
  EXPECT_TRUE(states.empty()) << "nothing chosen";
  Tap("Furniture_Desk");
  Tap(selection->Owner(), "Btn_Make");
  EXPECT_EQ(states, (std::vector<eLobbySceneState>{eLobbySceneState::FurnitureMaking}));
  // The make button has switched the fixture to the board, so the selection window is opened again
  // before its close button can be tapped.
  SetState(eLobbySceneState::FurnitureMakingSelection);
  Frames();
  states.clear();
  Tap(selection->Owner(), "Btn_Close");
  EXPECT_EQ(states, (std::vector<eLobbySceneState>{eLobbySceneState::None}));
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
