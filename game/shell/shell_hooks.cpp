#include "game/shell/shell_hooks.h"

#include "engine/ui/event_system.h"

#if __has_include("framework/ui/k_window_manager.h")
#define MB_SHELL_HAS_WINDOWS 1
#include "framework/ui/k_window_base.h"
#include "framework/ui/k_window_manager.h"
#endif
#if __has_include("framework/ui/k_input_system.h")
#define MB_SHELL_HAS_INPUT 1
#include "framework/ui/k_input_system.h"
#endif
#include "framework/assets/k_sound_manager.h"

namespace Kavo::Mossbrick {

void ShellHooks::SetGuiPath(const std::string& path) {
#ifdef MB_SHELL_HAS_WINDOWS
  KWindow_base::SetGuiPath(path);
#else
  (void)path;
#endif
}

void ShellHooks::PlayEffect(const std::string& name) {
  if (KSoundManager* sound = KSoundManager::Instance()) sound->PlayEffect2(name, 1.0f, 1.0f);
}

void ShellHooks::OpenMessageBox() {
#ifdef MB_SHELL_HAS_WINDOWS
  KWindow_MessageBox::OpenMessageBox();
#endif
}

bool ShellHooks::IsPointerOverUI(const Engine::Vec2& screenPosition) {
  return Engine::EventSystem::Current().IsPointerOverGameObject(screenPosition);
}

bool ShellHooks::IsInputSystemActive() {
#ifdef MB_SHELL_HAS_INPUT
  return KInputSystem::Instance() && KInputSystem::IsActive();
#else
  return false;
#endif
}

Engine::Vec3 ShellHooks::InputMouseMovement() {
#ifdef MB_SHELL_HAS_INPUT
  return KInputSystem::Instance() ? KInputSystem::MouseMovement() : Engine::Vec3(0);
#else
  return Engine::Vec3(0);
#endif
}

Engine::Routine ShellHooks::FadeIn(float seconds) {
#ifdef MB_SHELL_HAS_WINDOWS
  if (KWindowManager* wm = KWindowManager::Instance()) co_await wm->corotuine_fadeIn(seconds);
#else
  (void)seconds;
#endif
  co_return;
}

Engine::Routine ShellHooks::FadeOut(float seconds) {
#ifdef MB_SHELL_HAS_WINDOWS
  if (KWindowManager* wm = KWindowManager::Instance()) co_await wm->corotuine_fadeOut(seconds);
#else
  (void)seconds;
#endif
  co_return;
}

}  // namespace Kavo::Mossbrick
