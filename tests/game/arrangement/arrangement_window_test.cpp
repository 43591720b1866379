// The arrangement window's slots: one per owned piece, moved between the available and the
// placed list as pieces are dragged onto the floor and taken back, with the empty notice.
#include "framework/assets/resource_manager.h"
#include "game/arrangement/mb_list_item_drag_furniture.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"
#include "game/server/mb_net_data_center.h"
#include "tests/game/arrangement/arrangement_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

class ArrangementWindowTest : public ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    Engine::World::CreateObject("FurnitureRoot")->AddComponent<FurnitureArrangementDragRoot>();
    canvas = MakeCanvas();
    auto* w = Engine::CreateUiObject("Window", canvas);
    w->SetActive(false);
    auto* slots = Engine::CreateUiObject("SlotRoot", w);
    empty = Engine::CreateUiObject("Empty", w);
    window = w->AddComponent<MbWindow_FurnitureArrangement>();
    window->SlotRoot = slots->GetTransform();
    window->Empty = empty;
  }
  void Open() {
    window->Owner()->SetActive(true);
    Frames();
  }
  std::vector<std::string> Keys(const std::vector<Engine::Ref<MbListItem_DragFurniture>>& list) const {
    std::vector<std::string> keys;
    for (const auto& item : list) keys.push_back(item ? item->_key : "(gone)");
    return keys;
  }
  // The slot's drag as the event system delivers it: begin, a few steps towards the cell, end.
  void DragSlotTo(MbListItem_DragFurniture* slot, float x, float z) {
    slot->BeginDragAt();
    for (int i = 1; i <= 3; ++i) slot->DragAt(Screen(x - 1 + i / 3.0f, z));
    slot->EndDragAt();
    Frames();
  }
  Engine::SceneObject* canvas = nullptr;
  Engine::SceneObject* empty = nullptr;
  MbWindow_FurnitureArrangement* window = nullptr;
};

TEST_F(ArrangementWindowTest, SlotsFollowTheirPiecesIntoTheHouseAndBack) {
  MbNetDataCenter::User->Furnitures = {"Desk_1", "Chair_0", "Chair_0"};
  window->Init();
  Open();
  ASSERT_EQ(Keys(window->has_List), (std::vector<std::string>{"Desk_1", "Chair_0", "Chair_0"}));
  EXPECT_FALSE(empty->ActiveSelf());
  MbListItem_DragFurniture* desk = window->has_List[0].Get();
  MbListItem_DragFurniture* chair = window->has_List[2].Get();

  DragSlotTo(desk, 5, 5);
  EXPECT_EQ(Keys(window->has_List), (std::vector<std::string>{"Chair_0", "Chair_0"}));
  EXPECT_EQ(Keys(window->bath_List), (std::vector<std::string>{"Desk_1"}));
  EXPECT_FALSE(desk->Owner()->ActiveSelf());
  EXPECT_EQ(Held(), (CellSet{{5, 5}, {6, 5}}));
  // Only the dragged one of two equal slots hides.
  DragSlotTo(chair, 2, 2);
  EXPECT_TRUE(window->has_List[0]->Owner()->ActiveSelf());
  EXPECT_FALSE(chair->Owner()->ActiveSelf());
  // A drop on a held cell, or off the floor, removes the dragged object and keeps the slot.
  MbListItem_DragFurniture* last = window->has_List[0].Get();
  DragSlotTo(last, 6, 5);
  EXPECT_TRUE(log->Contains("오브젝트 배치 불가(ID)"));
  DragSlotTo(last, 5, 15);
  EXPECT_EQ(window->has_List.size(), 1u);
  EXPECT_EQ(Engine::World::FindObjectsOfType<BathObject>().size(), 2u);
  EXPECT_FALSE(empty->ActiveSelf());
  DragSlotTo(last, 9, 9);
  EXPECT_TRUE(empty->ActiveSelf());

  // Taking the desk back shows its slot at the end of the available list; twice changes nothing.
  BathObject* placedDesk = nullptr;
  for (BathObject* b : Engine::World::FindObjectsOfType<BathObject>())
    if (b->listItem.Get() == desk) placedDesk = b;
  ASSERT_NE(placedDesk, nullptr);
  placedDesk->RollBack();
  placedDesk->RollBack();
  Frames();
  EXPECT_EQ(Keys(window->has_List), (std::vector<std::string>{"Desk_1"}));
  EXPECT_EQ(window->bath_List.size(), 2u);
  EXPECT_TRUE(desk->Owner()->ActiveSelf());
  EXPECT_FALSE(empty->ActiveSelf());
  EXPECT_EQ(Held(), (CellSet{{2, 2}, {9, 9}}));

  // A piece made while the window was closed gets one slot at the end when it opens again.
  window->Owner()->SetActive(false);
  MbNetDataCenter::User->Furnitures.push_back("Sofa_2");
  Open();
  EXPECT_EQ(Keys(window->has_List), (std::vector<std::string>{"Desk_1", "Sofa_2"}));
  EXPECT_EQ(window->childCount, 4);
}

TEST_F(ArrangementWindowTest, APieceWithoutItsPlacedObjectStaysInTheList) {
  MbNetDataCenter::User->Furnitures = {"Throne_0"};
  window->Init();
  Open();
  ASSERT_EQ(window->has_List.size(), 1u);
  MbListItem_DragFurniture* slot = window->has_List[0].Get();
  DragSlotTo(slot, 5, 5);
  EXPECT_EQ(window->has_List.size(), 1u);
  EXPECT_TRUE(window->bath_List.empty());
  EXPECT_EQ(Held(), CellSet{});
  EXPECT_TRUE(log->Contains("No placed object for the furniture Throne_0"));
}

TEST_F(ArrangementWindowTest, ClosingTheWindowMidDragDropsTheDraggedObject) {
  MbNetDataCenter::User->Furnitures = {"Chair_1"};
  window->Init();
  Open();
  MbListItem_DragFurniture* slot = window->has_List[0].Get();
  slot->BeginDragAt();
  slot->DragAt(Screen(4, 4));
  ASSERT_TRUE(slot->_dragObj);
  window->Owner()->SetActive(false);
  slot->EndDragAt();
  Frames();
  EXPECT_TRUE(Engine::World::FindObjectsOfType<BathObject>(true).empty());
  EXPECT_EQ(window->has_List.size(), 1u);
  EXPECT_EQ(Held(), CellSet{});
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
