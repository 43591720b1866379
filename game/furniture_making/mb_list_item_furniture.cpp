/*
 * Turns each recipe row into a clickable choice that knows its cost and whether the child can pay
 * it, and fills the labels of the child's own block counts. A row's Awake takes the recipe key
 * from its object name and copies the recipe's costs; OnEnable then compares those costs with the
 * user's blocks, so Awake has to come first. A click stores the row in the shared Selected and
 * passes cost, name and transform on through events. The selection window and the making board
 * later read Selected for the choice.
 */
#include "game/furniture_making/mb_list_item_furniture.h"

#include <stdexcept>

#include <boost/describe/enum_from_string.hpp>
#include <fmt/format.h>

#include "engine/core/scene_object.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_event_handler.h"
#include "game/data/data_info_manager.h"
#include "game/furniture_making/furniture_making_events.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbListItem_Furniture, "Kavo.Mossbrick.MbListItem_Furniture");
MB_REGISTER_TYPE(MbMyBlockUI, "Kavo.Mossbrick.MbMyBlockUI");
MB_REGISTER_TYPE(Animation_Manager, "Kavo.Mossbrick.Animation_Manager");
MB_METHOD_PARAMS(MbMyBlockUI, ChangeText, "blockType");

Engine::Ref<MbListItem_Furniture> MbListItem_Furniture::Selected;

namespace {

// Parsing alone is not enough: a name that is a valid eBlockType but not a counted one also ends
// in the exception, so a misnamed object fails in Awake instead of showing a wrong count.
eBlockType BlockTypeFromName(const std::string& name, const char* what) {
  eBlockType type = eBlockType::None;
  if (!boost::describe::enum_from_string(name.c_str(), type) || !IsCountedBlock(type))
    throw std::invalid_argument(std::string(what) + " must be named Block0..Block3, not '" + name + "'");
  return type;
}

}  // namespace

int MbListItem_Furniture::NeedBlockCount(int blockType) const {
  switch (blockType) {
    case 0: return NeedBlock0_Count;
    case 1: return NeedBlock1_Count;
    case 2: return NeedBlock2_Count;
    case 3: return NeedBlock3_Count;
    default: return 0;
  }
}

void MbListItem_Furniture::Awake() {
  Engine::SceneObject* owner = Owner();
  // "Furniture_Chair" -> "Chair": the second piece of the name split at "_".
  const std::string& name = owner->Name();
  // A further piece after the key is dropped: in "Furniture_Chair_2" first is 9 and second is 15,
  // so substr(10, 5) gives "Chair".
  const auto first = name.find('_');
  if (first == std::string::npos) throw std::invalid_argument("a recipe row's name needs a '_' before its key: " + name);
  const auto second = name.find('_', first + 1);
  ItemIndex = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);

  DataInfoManager* data = DataInfoManager::Instance();
  if (!data) data = DataInfoManager::Initialize();
  const std::shared_ptr<DataInfo_Furniture>* found = data ? data->_furniture_dic.Find(ItemIndex) : nullptr;
  // One exception covers three cases: no data manager, no entry for the key, and an entry that
  // holds a null pointer.
  if (!found || !*found) throw std::out_of_range("no recipe '" + ItemIndex + "' in the furniture table");
  const DataInfo_Furniture& recipe = **found;
  ItemName = recipe._name;
  _maxCount = recipe.max_count;
  NeedBlock0_Count = recipe.block0_count;
  NeedBlock1_Count = recipe.block1_count;
  NeedBlock2_Count = recipe.block2_count;
  NeedBlock3_Count = recipe.block3_count;

  if (!Button_Making) Button_Making = Engine::Ref<Engine::Button>(owner->GetComponent<Engine::Button>());
  if (Engine::Button* button = Button_Making.Get()) {
    if (_clickListener) button->onClick.RemoveListener(_clickListener);
    Engine::Ref<MbListItem_Furniture> self(this);
    _clickListener = button->onClick.AddListener([self] {
      if (MbListItem_Furniture* row = self.Get()) row->OnClick_Item();
    });
  }
  if (owner->ChildCount() > 0) Image_Icon = Engine::Ref<Engine::Image>(owner->Child(0)->GetComponent<Engine::Image>());
  if (owner->ChildCount() > 1) Name = Engine::Ref<Engine::Text>(owner->Child(1)->GetComponent<Engine::Text>());
  if (Engine::Text* label = Name.Get()) label->SetText(ItemName);
}

void MbListItem_Furniture::OnEnable() {
  Selected.Reset();
  // IsMakePossible can only set IsMake to true, so without this a row that was payable before
  // would stay so after the blocks were spent.
  IsMake = false;
  const Engine::Vec4 tint = IsMakePossible();
  if (Engine::Image* icon = Image_Icon.Get()) icon->SetColor(tint);
}

Engine::Vec4 MbListItem_Furniture::IsMakePossible() {
  const auto& user = MbNetDataCenter::User;
  if (!user) return kNotMakeable;
  // Owning exactly the cost is enough. With costs 2, 0, 1, 0 and owned 2, 5, 0, 1, kinds 0 and 1
  // pass, kind 2 fails on 0 < 1, and the row is grey.
  for (int k = 0; k < 4; ++k)
    if (user->BlockCounts[k] < NeedBlockCount(k)) return kNotMakeable;
  IsMake = true;
  return kMakeable;
}

void MbListItem_Furniture::OnClick_Item() {
  // There is no return here: a row that cannot be paid is still selected and still shows its cost,
  // and the selection window's make button checks IsMake before it opens the board.
  if (!IsMake) KEventHandler::ExecuteEvent(FurnitureMakingEvents::EnableWarningText);
  Selected = Engine::Ref<MbListItem_Furniture>(this);
  ShellHooks::PlayEffect("Click");
  for (int k = 0; k < 4; ++k)
    KEventHandler::ExecuteEvent(FurnitureMakingEvents::NeedBlock[k], fmt::format("X {0}", NeedBlockCount(k)));
  KEventHandler::ExecuteEvent(FurnitureMakingEvents::SetSelectedFurniture, ItemName);
  KEventHandler::ExecuteEvent(FurnitureMakingEvents::SetSelected, GetTransform());
}

// ---- the child's block counts -----------------------------------------------------------------

void MbMyBlockUI::Awake() {
  _block_type = BlockTypeFromName(Owner()->Name(), "a block count");
  if (!_has_count) {
    Engine::Text* label = Owner()->GetComponent<Engine::Text>();
    if (!label) label = Owner()->GetComponentInChildren<Engine::Text>(true);
    _has_count = Engine::Ref<Engine::Text>(label);
  }
}

void MbMyBlockUI::OnEnable() { ShowCount(); }

void MbMyBlockUI::ChangeText(eBlockType blockType) {
  if (blockType == _block_type) ShowCount();
}

void MbMyBlockUI::ShowCount() {
  // Without a user the label reads "X 0".
  const int count = MbNetDataCenter::User ? MbNetDataCenter::User->GetBlockCount(_block_type) : 0;
  if (Engine::Text* label = _has_count.Get()) label->SetText(fmt::format("X {0}", count));
}

void Animation_Manager::DisableText() { KEventHandler::ExecuteEvent(FurnitureMakingEvents::DisableWarningText); }

}  // namespace Kavo::Mossbrick
