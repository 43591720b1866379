/*
 * Forwards the shell's requests to the framework's windows, sound, input and popup classes. The
 * managers are looked up afresh on each call and nothing is stored here, so a manager that appears
 * or goes away between calls is handled. Where a manager is absent, the call does nothing or
 * returns a neutral value.
 */
#include "game/shell/shell_hooks.h"

#include "engine/ui/event_system.h"
#include "framework/assets/k_sound_manager.h"
#include "framework/ui/k_input_system.h"
#include "framework/ui/k_window_base.h"
#include "framework/ui/k_window_manager.h"
#include "game/server/popup_manager.h"

namespace Kavo::Mossbrick {

void ShellHooks::SetGuiPath(const std::string& path) { KWindow_base::SetGuiPath(path); }

void ShellHooks::PlayEffect(const std::string& name) {
  if (KSoundManager* sound = KSoundManager::Instance()) sound->PlayEffect2(name, 1.0f, 1.0f);
}

void ShellHooks::OpenMessageBox() { KWindow_MessageBox::OpenMessageBox(); }

bool ShellHooks::IsMessageBoxShown() {
  KWindowManager* wm = KWindowManager::Instance();
  KWindow_MessageBox* box = wm ? wm->MessageBox() : nullptr;
  return box && box->Owner()->ActiveInHierarchy();
}

void ShellHooks::AnswerMessageBoxNo() {
  KWindowManager* wm = KWindowManager::Instance();
  if (KWindow_MessageBox* box = wm ? wm->MessageBox() : nullptr) box->OnClick_No();
}

void ShellHooks::CloseBoxes() {
  // ActiveSelf is tested, not ActiveInHierarchy, so a box hidden only by an inactive parent is
  // switched off too and does not reappear with that parent.
  if (KWindowManager* wm = KWindowManager::Instance())
    if (KWindow_MessageBox* box = wm->MessageBox(); box && box->Owner()->ActiveSelf()) box->Owner()->SetActive(false);
  // HasInstance comes first, so Instance is called only when a popup manager already exists.
  if (PopupManager::HasInstance())
    if (PopupManager* popup = PopupManager::Instance(); popup->IsShown()) popup->ClosePopup();
}

void ShellHooks::SetMessageBoxSceneChanger(std::function<void(const std::string&)> changer) {
  // The handler is assigned, not added to a list: a later call replaces the earlier one.
  KWindow_MessageBox::SceneChanger = std::move(changer);
}

bool ShellHooks::IsPointerOverUI(const Engine::Vec2& screenPosition) {
  return Engine::EventSystem::Current().IsPointerOverGameObject(screenPosition);
}

bool ShellHooks::IsInputSystemActive() { return KInputSystem::Instance() && KInputSystem::IsActive(); }

Engine::Vec3 ShellHooks::InputMouseMovement() {
  return KInputSystem::Instance() ? KInputSystem::MouseMovement() : Engine::Vec3(0);
}

Engine::Routine ShellHooks::FadeIn(float seconds) {
  if (KWindowManager* wm = KWindowManager::Instance()) co_await wm->corotuine_fadeIn(seconds);
}

Engine::Routine ShellHooks::FadeOut(float seconds) {
  if (KWindowManager* wm = KWindowManager::Instance()) co_await wm->corotuine_fadeOut(seconds);
}

}  // namespace Kavo::Mossbrick
