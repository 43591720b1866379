#pragma once
// TempTemp: the lobby's ranking panel. Its exit button closes it by returning the lobby to the
// state with no sub-window open.
#include "engine/core/ref.h"
#include "engine/ui/button.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class TempTemp : public SubWindow {
 public:
  Engine::Ref<Engine::Button> ExitButton;

  void Init() override;

  BOOST_DESCRIBE_CLASS(TempTemp, (SubWindow), (ExitButton), (), ())

 private:
  int _exitListener = 0;
};

}  // namespace Kavo::Mossbrick
