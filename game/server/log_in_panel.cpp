/*
 * Drives the login form: buttons and the Enter key start a login through
 * NetworkManager::AndroidLogin, and messages are shown in one shared error area. Awake wires the
 * listeners once, while OnEnable returns the form to an empty, masked state on each showing. The
 * password field's content type, isViewPW and the button label describe one state and have to
 * change together. The static text checks at the end use no panel state and work on Unicode code
 * points rather than bytes.
 */
#include "game/server/log_in_panel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(LogInPanel, "Kavo.Mossbrick.LogInPanel");
MB_METHOD_PARAMS(LogInPanel, ErrorPopup, "error");
MB_METHOD_PARAMS(LogInPanel, ViewPassWord, "isView");
MB_METHOD_PARAMS(LogInPanel, ShowStatus, "text");

namespace {

// Decodes UTF-8 so that lengths and character classes are taken per character: "한국" is six bytes
// but two entries. U8_NEXT advances i itself and yields a negative value for an ill-formed
// sequence, which is stored as U+FFFD, so bad input still counts towards the length and is classed
// as a special character.
std::vector<UChar32> CodePoints(const std::string& text) {
  std::vector<UChar32> out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

bool IsLetterOrDigit(UChar32 c) { return u_isalpha(c) || u_isdigit(c); }
bool IsWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c); }

}  // namespace

void LogInPanel::Awake() {
  Engine::Ref<LogInPanel> self(this);
  if (loginButton) loginButton->onClick.AddListener([] { NetworkManager::AndroidLogin(false); });
  if (guestButton) guestButton->onClick.AddListener([] { NetworkManager::AndroidLogin(true); });
  if (viewPassword)
    viewPassword->onClick.AddListener([self] {
      // Passes the current flag, which ViewPassWord then flips. After OnEnable it is false, so the
      // first press shows the password and the second masks it.
      if (auto* panel = self.Get()) panel->ViewPassWord(panel->isViewPW);
    });
  // A child who types again has read the message; it goes, unless a login is still being tried.
  for (Engine::InputField* field : {idInput.Get(), passwordInput.Get()}) {
    if (!field) continue;
    field->onValueChanged.AddListener([self](const std::string&) {
      if (auto* panel = self.Get(); panel && !NetworkManager::isLoginning) panel->ClearMessage();
    });
  }
  // The error colour set on the text is remembered before SetMessage can recolour it for a status
  // message. The flag keeps a second call from taking the status colour as the error colour.
  if (errorText && !_errorColorTaken) {
    _errorColor = errorText->color;
    _errorColorTaken = true;
  }
}

void LogInPanel::OnEnable() {
  if (passwordInput) {
    passwordInput->SetText("");
    // The field may have been left readable by ViewPassWord, so masking is restored here along
    // with isViewPW and the label.
    passwordInput->contentType = Engine::ContentType::Password;
  }
  if (idInput) idInput->SetText("");
  isViewPW = false;
  RefreshViewLabel();
  ClearMessage();
}

void LogInPanel::Update() {
  Engine::InputField* id = idInput.Get();
  Engine::InputField* pw = passwordInput.Get();
  // While a popup is shown, Tab and Enter do nothing here, so Enter cannot start a login behind
  // it.
  if (PopupManager::HasInstance() && PopupManager::Instance()->IsShown()) return;
  if (Engine::Input::GetKeyDown(Engine::KeyCode::Tab) && id && pw) {
    const bool backwards =
        Engine::Input::GetKey(Engine::KeyCode::LeftShift) || Engine::Input::GetKey(Engine::KeyCode::RightShift);
    Engine::InputField* from = pw->IsFocused() ? pw : id->IsFocused() ? id : nullptr;
    // With two fields, Tab and Shift+Tab both move to the other one. Shift matters when neither
    // has the focus: Tab then starts at the id, Shift+Tab at the password.
    Engine::InputField* to = from == id ? pw : from == pw ? id : (backwards ? pw : id);
    if (backwards && from == id) to = pw;
    if (from) from->DeactivateInputField();
    Engine::EventSystem::Current().SetSelectedGameObject(to->Owner());
    to->ActivateInputField();
  } else if (Engine::Input::GetKeyDown(Engine::KeyCode::Return) && loginButton && loginButton->IsInteractable()) {
    NetworkManager::AndroidLogin(false);
  }
}

void LogInPanel::GameExit() {
  auto* popup = PopupManager::Instance();
  // When no popup can be shown, the game quits without asking, so the exit button still works.
  if (popup && popup->CanShow()) popup->PopupAsk(kExitQuestion, kExitYes, kExitNo, NetworkManager::QuitApplication);
  else NetworkManager::QuitApplication();
}

void LogInPanel::SetMessage(const std::string& text, bool isError) {
  if (errorText) {
    errorText->SetText(text);
    errorText->SetColor(isError ? _errorColor : Engine::Vec4(0.17f, 0.2f, 0.36f, 1));
  }
  if (errorObject && !errorObject->ActiveSelf()) errorObject->SetActive(true);
}

void LogInPanel::ErrorPopup(const std::string& error) {
  // The connecting message can arrive by this route too; comparing its text keeps it from
  // appearing in the error colour.
  SetMessage(error, error != NetworkManager::kConnectingMessage);
}

void LogInPanel::ShowStatus(const std::string& text) { SetMessage(text, false); }

void LogInPanel::ClearMessage() {
  if (errorObject && errorObject->ActiveSelf()) errorObject->SetActive(false);
}

void LogInPanel::ViewPassWord(bool isView) {
  if (!passwordInput || passwordInput->GetText().empty()) return;
  // isView is the state before the press, not the one wanted: false switches to readable text and
  // sets isViewPW to true, so the label offers hiding and the next press masks again.
  passwordInput->contentType = isView ? Engine::ContentType::Password : Engine::ContentType::Standard;
  isViewPW = !isView;
  RefreshViewLabel();
}

void LogInPanel::RefreshViewLabel() {
  if (!viewPassword) return;
  if (auto* label = viewPassword->Owner()->GetComponentInChildren<Engine::Text>(true))
    label->SetText(isViewPW ? kHideLabel : kShowLabel);
}

bool LogInPanel::ContainsSpecialCharacter(const std::string& input) {
  for (UChar32 c : CodePoints(input))
    if (!IsLetterOrDigit(c) && !IsWhiteSpace(c)) return true;
  return false;
}

bool LogInPanel::CheckString(bool number, bool space, bool specialCharacters, bool koreaLanguage,
                             const std::string& text, int min, int max) {
  const auto chars = CodePoints(text);
  const int length = static_cast<int>(chars.size());
  // Both bounds are inclusive and count code points.
  if (length < min || length > max) {
    Engine::Log::Info("해당 문자는 너무 작습니다.(큽니다)");
    return false;
  }
  if (!space) {
    for (UChar32 c : chars)
      if (IsWhiteSpace(c)) {
        Engine::Log::Info("해당 문자는 공백을 포함하고 있습니다.");
        return false;
      }
  }
  // White space does not count as special here, so allowing spaces while refusing special
  // characters works.
  if (!specialCharacters && ContainsSpecialCharacter(text)) {
    Engine::Log::Info("특수문자는 사용할 수 없습니다.");
    return false;
  }
  if (!number) {
    // Refuses ASCII 0-9; digits of other scripts pass this rule.
    for (UChar32 c : chars)
      if (c >= '0' && c <= '9') {
        Engine::Log::Info("숫자는 사용할 수 없습니다.");
        return false;
      }
  }
  if (!koreaLanguage) {
    // The test is the Unicode category "other letter", which holds Hangul syllables but also kana
    // and Han ideographs, so those are refused as well.
    for (UChar32 c : chars)
      if (u_charType(c) == U_OTHER_LETTER) {
        Engine::Log::Info("한국어는 사용할 수 없습니다.");
        return false;
      }
  }
  return true;
}

}  // namespace Kavo::Mossbrick
