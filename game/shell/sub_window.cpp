/*
 * Shows and hides a sub-window through its owner object, leaving an object that is already off
 * untouched.
 */
#include "game/shell/sub_window.h"

#include "engine/core/scene_object.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(SubWindow, "Kavo.Mossbrick.SubWindow");

void SubWindow::CloseSubWindow() {
  if (Owner()->ActiveSelf()) Owner()->SetActive(false);
}

void SubWindow::OpenSubWindow() { Owner()->SetActive(true); }

}  // namespace Kavo::Mossbrick
