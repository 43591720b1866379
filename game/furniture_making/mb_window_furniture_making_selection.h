#pragma once
// MbWindow_FurnitureMakingSelection: the lobby's recipe list. Rows raise named events when they
// are clicked; while the window is open it shows the clicked recipe's name and cost, puts the
// marker on the row and shows the warning for a recipe the child cannot pay for. The make button
// leads to the making board only for a recipe that can be paid.
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_FurnitureMakingSelection : public SubWindow {
 public:
  Engine::Ref<Engine::Transform> SelectedImage;
  Engine::Ref<Engine::Text> SelectedName;
  Engine::Ref<Engine::Button> _MakeButton;
  Engine::Ref<Engine::Button> _CancelButton;
  std::vector<Engine::Ref<Engine::Text>> NeedBlockUnits;
  Engine::Ref<Engine::Text> WarningText;
  // Held for the scene composition.
  Engine::Ref<Engine::Transform> NeedBlockRoot;
  Engine::Ref<Engine::SceneObject> SuccessMark;
  Engine::Ref<Engine::Button> _ViewButton;
  std::vector<Engine::Ref<Engine::Text>> MyBlockUnits;

  void Init() override;

  BOOST_DESCRIBE_CLASS(MbWindow_FurnitureMakingSelection, (SubWindow),
                       (SelectedImage, SelectedName, _MakeButton, _CancelButton, NeedBlockUnits, WarningText,
                        NeedBlockRoot, SuccessMark, _ViewButton, MyBlockUnits),
                       (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void SetSelected(Engine::Transform* tm);
  void SetNeedBlock0(const std::string& count);
  void SetNeedBlock1(const std::string& count);
  void SetNeedBlock2(const std::string& count);
  void SetNeedBlock3(const std::string& count);
  void SetNeedBlock(int kind, const std::string& count);
  void SetSelectedFurniture(const std::string& name);
  void EnableWarningText();
  void DisableWarningText();
  void ShowMarker(bool shown);
  void Listen(bool on);

  int _makeListener = 0, _cancelListener = 0;
  bool _registered = false;
};

}  // namespace Kavo::Mossbrick
