#pragma once
// LogInPanel: where the child types a login id and a password or chooses to play as a guest.
// Its buttons start the school-server login; a refused login comes back to its error area.
// The fields are emptied every time the panel is shown.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

namespace Kavo::Mossbrick {

class LogInPanel : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::InputField> idInput;
  Engine::Ref<Engine::InputField> passwordInput;
  Engine::Ref<Engine::Text> errorText;
  Engine::Ref<Engine::SceneObject> errorObject;
  Engine::Ref<Engine::Button> loginButton;
  Engine::Ref<Engine::Button> guestButton;
  Engine::Ref<Engine::Button> viewPassword;
  // The value the view button passes on its next press.
  bool isViewPW = false;

  void GameExit();
  void ErrorPopup(const std::string& error);
  // Masks the password when `isView` is true, shows it when false; nothing while it is empty.
  void ViewPassWord(bool isView);

  // Text rules, checked in order; the first that fails logs its message and answers false.
  static bool CheckString(bool number, bool space, bool specialCharacters, bool koreaLanguage, const std::string& text,
                          int min, int max);
  // True when a character is neither a letter or digit nor white space.
  static bool ContainsSpecialCharacter(const std::string& input);

  BOOST_DESCRIBE_CLASS(LogInPanel, (),
                       (idInput, passwordInput, errorText, errorObject, loginButton, guestButton, viewPassword, isViewPW,
                        GameExit, ErrorPopup, ViewPassWord),
                       (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
};

}  // namespace Kavo::Mossbrick
