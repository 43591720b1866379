#pragma once
// Lays a rich text out in lines: hard line breaks, then (when wrapping) greedy filling of the
// width at the line-break opportunities ICU finds (Korean breaks between syllables as well as at
// spaces), splitting a word only when it alone is wider than the line.
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/fonts.h"
#include "engine/ui/rich_text.h"

namespace Engine {

struct TextRun {
  std::string text;
  int x = 0;  // pixels from the start of the line
  bool hasColor = false;
  Vec4 color{1, 1, 1, 1};
};

struct TextLine {
  std::vector<TextRun> runs;
  int width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  int lineHeight = 0;  // pixels from one baseline to the next
  int maxWidth = 0;    // widest line
};

// Byte offsets (after the first) at which a new line may begin, ending with the text's size.
std::vector<std::size_t> LineBreakOpportunities(std::string_view utf8);

// `wrapWidth` <= 0 means no wrapping.
TextLayout LayoutText(const RichText& text, FontHandle font, float wrapWidth, float lineSpacing = 1.0f);

}  // namespace Engine
