#pragma once
// SubWindow: the base of the game's in-scene sub-windows (the lobby's five, the quiz's). The
// owning scene calls Init once to wire the window's own buttons, and opens and closes it by
// activating and deactivating its object.
#include "framework/core/k_object.h"

namespace Kavo::Mossbrick {

class SubWindow : public KObject {
 public:
  // Wires the sub-window's own buttons or refreshes its content.
  virtual void Init() = 0;
  // Deactivates the sub-window's object when it is active.
  virtual void CloseSubWindow();
  // Activates the sub-window's object.
  virtual void OpenSubWindow();

  BOOST_DESCRIBE_CLASS(SubWindow, (KObject), (Init, CloseSubWindow, OpenSubWindow), (), ())
};

}  // namespace Kavo::Mossbrick
