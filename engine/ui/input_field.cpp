/*
 * Handles single-line text entry from focus to finished value. Clicking or selecting a field
 * focuses it, and Update then turns the frame's platform events into Insert, Backspace or a change
 * of the pending composition, which stays apart from the text until it is committed. Typed and
 * assigned text passes through Filter and the character limit before the label is refreshed and
 * onValueChanged raised. Losing the focus commits what is pending and raises onEndEdit.
 */
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/ui/event_system.h"

namespace Engine {

// UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts characters:
// a three-byte syllable adds one.
int Utf8Length(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

namespace {
// The first `count` characters of a UTF-8 string.
std::string Utf8Prefix(const std::string& s, int count) {
  std::size_t i = 0;
  int n = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of the character after the last one wanted, so a multi-byte
      // character is not cut apart.
      if (n == count) break;
      ++n;
    }
    ++i;
  }
  return s.substr(0, i);
}
}  // namespace

std::string InputField::Filter(const std::string& utf8) const {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\n' || c == '\r' || c == '\t') continue;  // single-line fields
    if (contentType == ContentType::IntegerNumber || contentType == ContentType::DecimalNumber) {
      const bool digit = c >= '0' && c <= '9';
      // A minus passes only as the very first character and a point only once, judged against both
      // the present text and what this call has accepted.
      const bool minus = c == '-' && text.empty() && out.empty();
      const bool point = contentType == ContentType::DecimalNumber && c == '.' &&
                         text.find('.') == std::string::npos && out.find('.') == std::string::npos;
      if (!digit && !minus && !point) continue;
    }
    out.push_back(c);
  }
  return out;
}

void InputField::SetText(std::string value) {
  std::string filtered;
  {
    // Filter consults `text` to judge a minus or a point, so it is emptied meanwhile; otherwise
    // replacing "-5" with "-7" would give "7".
    const std::string old = std::move(text);
    text.clear();
    filtered = Filter(value);
    text = old;
  }
  if (characterLimit > 0 && Utf8Length(filtered) > characterLimit) filtered = Utf8Prefix(filtered, characterLimit);
  if (filtered == text) {
    Refresh();
    return;
  }
  text = std::move(filtered);
  Refresh();
  onValueChanged.Invoke(text);
}

std::string InputField::DisplayText() const {
  const std::string shown = text + _composition;
  if (contentType != ContentType::Password) return shown;
  std::string masked;
  for (int i = 0, n = Utf8Length(shown); i < n; ++i) masked += asteriskChar;
  return masked;
}

bool InputField::CaretShown() const {
  return _focused && !readOnly && std::fmod(_caretTime, 2 * kCaretBlinkHalf) < kCaretBlinkHalf;
}

void InputField::ShowCaret() { _caretTime = 0; }

void InputField::Refresh() {
  if (Text* t = textComponent.Get()) {
    t->supportRichText = false;
    t->text = DisplayText();
    t->caretVisible = CaretShown();
  }
  if (Graphic* p = placeholder.Get()) {
    const bool show = text.empty() && _composition.empty();
    if (p->Owner()->ActiveSelf() != show) p->Owner()->SetActive(show);
  }
}

void InputField::ActivateInputField() {
  if (readOnly || !IsInteractable() || _focused) return;
  _focused = true;
  ShowCaret();
  if (Platform* p = Platform::Current()) {
    Vec4 area(0);
    if (auto* rt = dynamic_cast<RectTransform*>(GetTransform())) area = rt->ScreenRect();
    p->SetTextInput(true, area);
  }
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!_focused) return;
  // Cleared before any event is raised, so a handler that deactivates the field again returns at
  // once.
  _focused = false;
  // An unfinished syllable is committed as it stands, as the IME does when the focus leaves.
  if (!_composition.empty()) {
    const std::string pending = std::move(_composition);
    _composition.clear();
    Insert(pending);
  }
  if (Platform* p = Platform::Current()) p->SetTextInput(false, Vec4(0));
  Refresh();
  onEndEdit.Invoke(text);
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  ActivateInputField();
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  DeactivateInputField();
}

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::Insert(const std::string& utf8) {
  std::string add = Filter(utf8);
  if (add.empty()) return;
  if (characterLimit > 0) {
    // A limit of 10 with 8 characters present leaves room for 2, so an insertion of 5 keeps its
    // first 2.
    const int room = characterLimit - Utf8Length(text);
    if (room <= 0) return;
    if (Utf8Length(add) > room) add = Utf8Prefix(add, room);
  }
  text += add;
  ShowCaret();
  Refresh();
  onValueChanged.Invoke(text);
}

void InputField::Backspace() {
  if (text.empty()) return;
  // Walks back from the last byte to the lead byte of its character, so the whole character goes.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  ShowCaret();
  Refresh();
  onValueChanged.Invoke(text);
}

void InputField::Update() {
  if (!_focused) return;
  // Events in the order they happened: a key pressed between two typed syllables acts between them.
  for (const PlatformEvent& e : Input::FrameEvents()) {
    // An earlier event of this frame may have ended the editing; the events after it are then
    // ignored.
    if (!_focused) break;
    switch (e.type) {
      case PlatformEventType::TextInput:
        // The committed text replaces the composition; keeping both would show the syllable twice.
        _composition.clear();
        Insert(e.text);
        break;
      case PlatformEventType::TextEditing:
        _composition = e.text;
        ShowCaret();
        Refresh();
        break;
      case PlatformEventType::KeyDown: {
        const auto key = static_cast<KeyCode>(e.key);
        // While a syllable is being composed, backspace does not touch the committed text.
        if (key == KeyCode::Backspace && _composition.empty()) {
          Backspace();
        } else if (key == KeyCode::Return || key == KeyCode::Escape) {
          // A selected field gives up the selection; one focused without being selected is
          // deactivated directly. Escape keeps the edited text just as return does.
          if (EventSystem::Current().CurrentSelectedGameObject() == Owner())
            EventSystem::Current().SetSelectedGameObject(nullptr);
          else
            DeactivateInputField();
        }
        break;
      }
      default:
        break;
    }
  }
}

void InputField::LateUpdate() {
  Selectable::LateUpdate();
  // Wrapped at one full blink of 1.06 seconds, so the value stays small however long the focus
  // lasts.
  if (_focused) _caretTime = std::fmod(_caretTime + Time::UnscaledDeltaTime(), 2 * kCaretBlinkHalf);
  Refresh();
}

}  // namespace Engine
