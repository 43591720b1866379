#pragma once
// MbWindow_FurnitureMaking: the making board. It shows the picture variants of the recipe chosen
// in the selection window and that recipe's outline drawing; the child fills the outlines with
// blocks from the block buttons, and when every outline is filled the make button commits the
// blocks, adds one variant of the piece to the child's furniture and shows the finished pop-up.
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_FurnitureMaking : public SubWindow {
 public:
  static constexpr const char* kPicturePath = "01. Texture/Furniture/";
  static constexpr const char* kDrawingPath = "04. Prefab/Furnitures/DotBlock/";

  Engine::Ref<Engine::Button> MakeButton;
  Engine::Ref<Engine::Button> CancelButton;
  std::vector<Engine::Ref<Engine::Image>> FurnitureImages;
  Engine::Ref<Engine::GridLayoutGroup> _imageGroup;
  Engine::Ref<Engine::Text> FurnitureName;
  Engine::Ref<Engine::SceneObject> PopupO;
  Engine::Ref<Engine::Button> OButton;
  Engine::Ref<Engine::Image> Finish;
  Engine::Ref<Engine::Transform> PlayGround;

  void Init() override;
  // Handler of "ActiveMakeButton": shows the make button.
  void ActiveMakeButton();
  // The make button's action: makes the piece once per board.
  void OnClick_Make();

  // True when the board's drawing has outlines and every one of them holds a block.
  bool IsComplete() const;
  // The name of the piece made on this board ("Chair_2"), empty until then.
  const std::string& MadeFurniture() const { return _made; }

  // The variant pictures' cell size and left margin for a number of variants; false when the
  // number has no size of its own (the cell size is left as it was).
  static bool CellSizeFor(int maxCount, Engine::Vec2& cellSize, int& leftPadding);

  BOOST_DESCRIBE_CLASS(MbWindow_FurnitureMaking, (SubWindow),
                       (MakeButton, CancelButton, FurnitureImages, _imageGroup, FurnitureName, PopupO, OButton, Finish,
                        PlayGround, ActiveMakeButton, OnClick_Make),
                       (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void WireButton(const Engine::Ref<Engine::Button>& button, int& listener, std::function<void()> action);

  int _makeListener = 0, _cancelListener = 0, _okListener = 0;
  bool _registered = false;
  Engine::Ref<Engine::SceneObject> _drawing;
  std::string _made;
};

// Marks the rectangle under which dragged blocks are created; the board's drawing area (or an
// object inside it), so that fitted blocks go away with the drawing.
class FurnitureMakingPlayGroundRoot : public Engine::Behaviour {
 public:
  static Engine::Ref<Engine::Transform> _global_tm;

  BOOST_DESCRIBE_CLASS(FurnitureMakingPlayGroundRoot, (), (), (), ())

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace Kavo::Mossbrick
