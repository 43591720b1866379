#include "game/shell/temp_temp.h"

#include "framework/core/k_event_handler.h"
#include "game/shell/lobby_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(TempTemp, "Kavo.Mossbrick.TempTemp");

void TempTemp::Init() {
  Engine::Button* button = ExitButton.Get();
  if (!button) return;
  // Init may run again (a lobby made twice); one listener is enough.
  if (_exitListener) button->onClick.RemoveListener(_exitListener);
  _exitListener = button->onClick.AddListener([] {
    ShellHooks::PlayEffect("Click");
    KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::None);
  });
}

}  // namespace Kavo::Mossbrick
