#pragma once
// A text entry field: it takes the focus when clicked, then takes typed text (with the IME's
// composition shown in place while a Korean syllable is being formed), backspace, and return or
// escape to finish. Password fields show one mask character per character.
#include <string>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(ContentType, Standard, Password, IntegerNumber, DecimalNumber)

class InputField : public Selectable, public IPointerClickHandler {
 public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  std::string text;
  int characterLimit = 0;  // 0: no limit; counted in characters, not bytes
  ContentType contentType = ContentType::Standard;
  std::string asteriskChar = "*";
  bool readOnly = false;
  UiEvent<std::string> onValueChanged;
  UiEvent<std::string> onEndEdit;

  const std::string& GetText() const { return text; }
  // Sets the text (limited and filtered like typed text) and notifies when it changed.
  void SetText(std::string value);
  bool IsFocused() const { return _focused; }
  const std::string& Composition() const { return _composition; }
  // Whether the caret is showing now: while focused, on for half of each blink.
  bool CaretShown() const;
  // Half of a caret blink, in seconds of real time.
  static constexpr float kCaretBlinkHalf = 0.53f;
  // What the label shows: the text with the composition, masked for passwords.
  std::string DisplayText() const;

  void ActivateInputField();
  void DeactivateInputField();

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void Insert(const std::string& utf8);
  void Backspace();
  void Refresh();
  std::string Filter(const std::string& utf8) const;

  void ShowCaret();

  bool _focused = false;
  std::string _composition;
  // Seconds since the caret last came on; it blinks, and every edit brings it back on.
  float _caretTime = 0;
};
BOOST_DESCRIBE_STRUCT(InputField, (Selectable),
                      (textComponent, placeholder, text, characterLimit, contentType, asteriskChar, readOnly, onValueChanged,
                       onEndEdit, SetText))

// Characters (code points) in a UTF-8 string.
int Utf8Length(const std::string& s);

}  // namespace Engine
