#pragma once
// The few framework settings the shell writes at start-up, kept in one place so the shell's
// start-up reads as a list of steps.
#include <functional>
#include <string>

#include "engine/core/routine.h"
#include "engine/math/math.h"

namespace Kavo::Mossbrick {

class ShellHooks {
 public:
  // The window base's class-wide template folder.
  static void SetGuiPath(const std::string& path);
  // Plays a sound effect at volume scale 1 and pitch 1 through the scene's sound manager;
  // nothing when there is none.
  static void PlayEffect(const std::string& name);
  // Opens the game-exit message box of the window manager.
  static void OpenMessageBox();
  static bool IsMessageBoxShown();
  // Answers the message box with "No" (closes it).
  static void AnswerMessageBoxNo();
  // Closes the message box and the popup (before a scene change).
  static void CloseBoxes();
  // What the message box's "Yes" does with the entrance scene's name.
  static void SetMessageBoxSceneChanger(std::function<void(const std::string&)> changer);
  // True when the pointer at this screen position lies over an interface element.
  static bool IsPointerOverUI(const Engine::Vec2& screenPosition);
  // The framework input system's activity and its pointer movement of this frame (the change
  // while the primary button is held); inactive and zero when the scene has none.
  static bool IsInputSystemActive();
  static Engine::Vec3 InputMouseMovement();
  // The window manager's screen fades, to be awaited inside a routine; they end at once when
  // there is no window manager.
  static Engine::Routine FadeIn(float seconds);
  static Engine::Routine FadeOut(float seconds);
};

}  // namespace Kavo::Mossbrick
