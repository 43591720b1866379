#pragma once
// Rich-text colour tags in texts: <color=red>, <color=#ff0000>, <color=#ff0000ff>, </color>
// (nested tags stack); <b>, <i> and <size=..> are accepted and dropped. A tag that does not parse
// is kept as literal text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace Engine {

struct TextSpan {
  std::size_t begin = 0;  // byte offsets into the plain text
  std::size_t end = 0;
  bool hasColor = false;  // false: the text's own colour
  Vec4 color{1, 1, 1, 1};
};

struct RichText {
  std::string plain;
  std::vector<TextSpan> spans;  // cover the plain text in order, without gaps
};

RichText ParseRichText(std::string_view text, bool richText = true);
// "red", "#rgb", "#rrggbb", "#rrggbbaa"; false when it is none of these.
bool ParseColorName(std::string_view name, Vec4& out);
// The text with every recognised tag removed.
std::string StripRichText(std::string_view text);

}  // namespace Engine
