#include "game/server/log_in_panel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "engine/core/log.h"
#include "game/server/network_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(LogInPanel, "Kavo.Mossbrick.LogInPanel");
MB_METHOD_PARAMS(LogInPanel, ErrorPopup, "error");
MB_METHOD_PARAMS(LogInPanel, ViewPassWord, "isView");

namespace {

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
      if (auto* panel = self.Get()) panel->ViewPassWord(panel->isViewPW);
    });
}

void LogInPanel::OnEnable() {
  if (passwordInput) passwordInput->SetText("");
  if (idInput) idInput->SetText("");
}

void LogInPanel::GameExit() { NetworkManager::QuitApplication(); }

void LogInPanel::ErrorPopup(const std::string& error) {
  if (errorText) errorText->SetText(error);
  if (errorObject && !errorObject->ActiveSelf()) errorObject->SetActive(true);
}

void LogInPanel::ViewPassWord(bool isView) {
  if (!passwordInput || passwordInput->GetText().empty()) return;
  passwordInput->contentType = isView ? Engine::ContentType::Password : Engine::ContentType::Standard;
  isViewPW = !isView;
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
  if (!specialCharacters && ContainsSpecialCharacter(text)) {
    Engine::Log::Info("특수문자는 사용할 수 없습니다.");
    return false;
  }
  if (!number) {
    for (UChar32 c : chars)
      if (c >= '0' && c <= '9') {
        Engine::Log::Info("숫자는 사용할 수 없습니다.");
        return false;
      }
  }
  if (!koreaLanguage) {
    for (UChar32 c : chars)
      if (u_charType(c) == U_OTHER_LETTER) {
        Engine::Log::Info("한국어는 사용할 수 없습니다.");
        return false;
      }
  }
  return true;
}

}  // namespace Kavo::Mossbrick
