#pragma once
// InputArrangement: pointer input for the furniture standing in the house while the arrangement
// is open. Press a piece and drag it from cell to cell; on release it takes the run under it when
// that run is free, or goes back to where it stood; after a release its turn and take-back
// buttons are shown beside it.
#include <memory>

#include "engine/core/ref.h"
#include "framework/core/k_object.h"
#include "game/arrangement/bath_object.h"
#include "game/arrangement/data_cell.h"

namespace Kavo::Mossbrick {

class InputArrangement : public KObject {
 public:
  Engine::Ref<BathObject> _target;
  bool _is_drag = false;
  Engine::Vec3 _current_pos{0};
  Engine::Vec3 _obj_ori_pos{0};
  std::shared_ptr<Data_Cell> _cell;

  // True when an interface element lies under the pointer.
  static bool IsPointerOverUIObject();

  // One frame of the input rule for a pointer at `pointer` (screen pixels) with the primary
  // button's state of this frame; Update feeds it from the engine's input.
  void Step(const Engine::Vec3& pointer, bool down, bool held, bool up);

  BOOST_DESCRIBE_CLASS(InputArrangement, (KObject), (_target, _is_drag, _current_pos, _obj_ori_pos), (), ())

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void Release();
  void ReturnTarget();
};

}  // namespace Kavo::Mossbrick
