/*
 * Checks for the Escape and Android back keys each frame and hands a press to the first taker: the
 * popup, then the message box, then the current scene. A stage that takes the press returns, so
 * the later ones do not see it.
 */
#include "game/shell/mb_back_key.h"

#include "engine/input/input.h"
#include "game/server/popup_manager.h"
#include "game/shell/k_scene.h"
#include "game/shell/mb_scene_enterance.h"
#include "game/shell/mb_scene_lobby.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbBackKey, "Kavo.Mossbrick.MbBackKey");

void MbBackKey::Update() {
  if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape) || Engine::Input::GetKeyDown(Engine::KeyCode::AndroidBack))
    Back();
}

void MbBackKey::Back() {
  // Asked first because Instance would create a popup object when there is none.
  if (PopupManager::HasInstance()) {
    PopupManager* popup = PopupManager::Instance();
    // A popup without a cancel button is a notice the child must confirm; the key leaves it.
    if (popup->IsShown()) {
      popup->CancelIfPossible();
      return;
    }
  }
  if (ShellHooks::IsMessageBoxShown()) {
    ShellHooks::AnswerMessageBoxNo();
    return;
  }
  KScene* scene = KScene::Current();
  // A scene stays current after its object is switched off, hence the second test.
  if (!scene || !scene->Owner()->ActiveInHierarchy()) return;
  if (auto* entrance = dynamic_cast<MbScene_Enterance*>(scene)) {
    entrance->OnBack();
  } else if (dynamic_cast<MbScene_Lobby*>(scene)) {
    ShellHooks::PlayEffect("Click");
    ShellHooks::OpenMessageBox();
  }
}

}  // namespace Kavo::Mossbrick
