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
#include "engine/math/math.h"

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

  // Asks whether to quit, and quits on yes.
  void GameExit();
  void ErrorPopup(const std::string& error);
  // A passing state ("연결 중…") in the error area, in the ordinary ink colour.
  void ShowStatus(const std::string& text);
  // Hides the error area.
  void ClearMessage();
  // Masks the password when `isView` is true, shows it when false; nothing while it is empty.
  void ViewPassWord(bool isView);

  // Text rules, checked in order; the first that fails logs its message and answers false.
  static bool CheckString(bool number, bool space, bool specialCharacters, bool koreaLanguage, const std::string& text,
                          int min, int max);
  // True when a character is neither a letter or digit nor white space.
  static bool ContainsSpecialCharacter(const std::string& input);

  static constexpr const char* kExitQuestion = "게임을 끝낼까요?";
  static constexpr const char* kExitYes = "끝내기";
  static constexpr const char* kExitNo = "계속하기";
  // The view button's label names what its next press does.
  static constexpr const char* kShowLabel = "보기";
  static constexpr const char* kHideLabel = "숨기기";

  BOOST_DESCRIBE_CLASS(LogInPanel, (),
                       (idInput, passwordInput, errorText, errorObject, loginButton, guestButton, viewPassword, isViewPW,
                        GameExit, ErrorPopup, ShowStatus, ClearMessage, ViewPassWord),
                       (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  // Tab between the fields, Enter to log in.
  void Update() override;

 private:
  void SetMessage(const std::string& text, bool isError);
  void RefreshViewLabel();
  Engine::Vec4 _errorColor{0.72f, 0.08f, 0.08f, 1};
  bool _errorColorTaken = false;
};

}  // namespace Kavo::Mossbrick
