#pragma once
// The pieces of the furniture-making selection window: one MbListItem_Furniture row per recipe,
// greyed when the child cannot pay for it; the child's block counts (MbMyBlockUI); and the
// warning text's animation end (Animation_Manager). Rows talk to the window only through named
// events, and the row clicked last is kept class-wide for the making board.
#include <string>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/ui/k_window_base.h"
#include "game/server/mb_net_data.h"

namespace Kavo::Mossbrick {

class MbListItem_Furniture : public KListItem_base {
 public:
  // The row clicked last; cleared whenever a row becomes active.
  static Engine::Ref<MbListItem_Furniture> Selected;

  std::string ItemIndex;  // recipe key: the part of the row's name after its first "_"
  std::string ItemName;
  int NeedBlock0_Count = 0;
  int NeedBlock1_Count = 0;
  int NeedBlock2_Count = 0;
  int NeedBlock3_Count = 0;
  bool IsMake = false;
  Engine::Ref<Engine::Button> Button_Making;
  Engine::Ref<Engine::Image> Image_Icon;
  Engine::Ref<Engine::Text> Name;

  // Number of picture variants of the finished piece.
  int MaxCount() const { return _maxCount; }
  // The cost of block kind 0-3; 0 for any other kind.
  int NeedBlockCount(int blockType) const;

  static constexpr Engine::Vec4 kMakeable{1, 1, 1, 1};
  static constexpr Engine::Vec4 kNotMakeable{0.5f, 0.5f, 0.5f, 0.5f};

  static void Reset() { Selected.Reset(); }

  BOOST_DESCRIBE_CLASS(MbListItem_Furniture, (KListItem_base),
                       (ItemIndex, ItemName, NeedBlock0_Count, NeedBlock1_Count, NeedBlock2_Count, NeedBlock3_Count,
                        IsMake, Button_Making, Image_Icon, Name),
                       (), (OnClick_Item))

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  // White (and IsMake set) when the child owns at least the cost of every kind, else half grey.
  Engine::Vec4 IsMakePossible();
  void OnClick_Item();

  int _maxCount = 0;
  int _clickListener = 0;
};

class MbMyBlockUI : public Engine::Behaviour {
 public:
  // Parsed from the object's name, which is the kind's name (Block0..Block3).
  eBlockType _block_type = eBlockType::Block0;
  Engine::Ref<Engine::Text> _has_count;

  // Refreshes the label when `blockType` is this kind.
  void ChangeText(eBlockType blockType);

  BOOST_DESCRIBE_CLASS(MbMyBlockUI, (), (_block_type, _has_count, ChangeText), (), ())

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void ShowCount();
};

class Animation_Manager : public Engine::Behaviour {
 public:
  // Bound to the end of the warning text's animation: raises "DisableWarningText".
  void DisableText();

  BOOST_DESCRIBE_CLASS(Animation_Manager, (), (DisableText), (), ())
};

}  // namespace Kavo::Mossbrick
