/*
 * Turns rich text into positioned, coloured runs in two passes over byte offsets of the plain
 * text. The first cuts the text at newlines and, where a paragraph is too wide, at the offsets
 * from LineBreakOpportunities, giving one byte range per line. The second trims each range and
 * intersects it with the spans, measuring where each run starts. The ICU iterator is reused by
 * later calls on the same thread, so its text must be set before it is stepped.
 */
#include "engine/ui/text_layout.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cmath>
#include <memory>

namespace Engine {

namespace {

struct BreakerClose {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// Korean line breaking; null without ICU's data.
UBreakIterator* LineBreaker() {
  // A break iterator carries its text and position, so each thread has its own. Opening is tried
  // once per thread; a failure leaves null for the rest of that thread's life.
  static thread_local std::unique_ptr<UBreakIterator, BreakerClose> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakerClose> b(ubrk_open(UBRK_LINE, "ko", nullptr, 0, &status));
    if (U_FAILURE(status)) b.reset();
    return b;
  }();
  return it.get();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Width of a part of the text without its trailing spaces.
int Measure(FontHandle font, std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return FontRaster::MeasureWidth(font, s);
}

// Moves at least one byte unless already at the end, which keeps the splitting in LayoutText
// advancing. A three-byte Hangul syllable at 0 gives 3.
std::size_t NextCodePoint(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::vector<std::size_t> LineBreakOpportunities(std::string_view utf8) {
  std::vector<std::size_t> out;
  UBreakIterator* breaker = LineBreaker();
  // The iterator reads the UTF-8 text in place and answers byte offsets.
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  if (breaker) {
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    // ICU calls do nothing once the status holds a failure, so the one check below covers the
    // opening too.
    ubrk_setUText(breaker, &text, &status);
  }
  if (!breaker || U_FAILURE(status)) {
    // Without ICU data: spaces only.
    for (std::size_t i = 0; i < utf8.size(); ++i)
      if (utf8[i] == ' ') out.push_back(i + 1);
  } else {
    for (int32_t b = ubrk_next(breaker); b != UBRK_DONE; b = ubrk_next(breaker)) out.push_back(static_cast<std::size_t>(b));
  }
  utext_close(&text);
  // LayoutText needs the text's size as the last offset to reach the end of a paragraph. Empty
  // text gives just 0.
  if (out.empty() || out.back() != utf8.size()) out.push_back(utf8.size());
  return out;
}

TextLayout LayoutText(const RichText& text, FontHandle font, float wrapWidth, float lineSpacing) {
  TextLayout layout;
  layout.lineHeight = static_cast<int>(std::lround(FontRaster::LineHeight(font) * lineSpacing));
  const std::string& plain = text.plain;
  // Line ranges in byte offsets of the plain text.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t paraStart = 0;
  // With `<=` a final newline still opens an empty line: "a\n" gives the ranges 0-1 and 2-2, and
  // empty text gives 0-0.
  while (paraStart <= plain.size()) {
    std::size_t paraEnd = plain.find('\n', paraStart);
    if (paraEnd == std::string::npos) paraEnd = plain.size();
    const std::string_view para(plain.data() + paraStart, paraEnd - paraStart);
    if (wrapWidth <= 0 || para.empty() || Measure(font, para) <= wrapWidth) {
      ranges.emplace_back(paraStart, paraEnd);
    } else {
      const auto breaks = LineBreakOpportunities(para);
      std::size_t lineStart = 0;
      std::size_t lastFit = 0;
      std::size_t k = 0;
      // Say "aa bb cc" has breaks 3, 6 and 8 and room for five characters: 3 and 6 fit, 8 does
      // not, so 0-6 becomes a line and 8 is tried again from 6. The rest, 6-8, is added after the
      // loop.
      while (k < breaks.size()) {
        const std::size_t b = breaks[k];
        if (Measure(font, para.substr(lineStart, b - lineStart)) <= wrapWidth) {
          lastFit = b;
          ++k;
          continue;
        }
        if (lastFit > lineStart) {
          ranges.emplace_back(paraStart + lineStart, paraStart + lastFit);
          lineStart = lastFit;
          continue;  // measure the same opportunity again on the new line
        }
        // One unbreakable piece wider than the line: split it between characters.
        std::size_t end = NextCodePoint(para, lineStart);
        // The first character is taken even when it alone is too wide; otherwise lineStart would
        // stay put and the loop would not end.
        while (end < b) {
          const std::size_t next = NextCodePoint(para, end);
          if (Measure(font, para.substr(lineStart, next - lineStart)) > wrapWidth) break;
          end = next;
        }
        ranges.emplace_back(paraStart + lineStart, paraStart + end);
        lineStart = end;
        lastFit = end;
      }
      if (lineStart < para.size()) ranges.emplace_back(paraStart + lineStart, paraStart + para.size());
    }
    if (paraEnd == plain.size()) break;
    paraStart = paraEnd + 1;
  }
  for (auto [ls, le] : ranges) {
    // Trailing spaces do not count towards the line (wrapped lines end at a space).
    while (le > ls && IsSpace(plain[le - 1])) --le;
    TextLine line;
    for (const TextSpan& span : text.spans) {
      const std::size_t b = std::max(span.begin, ls), e = std::min(span.end, le);
      if (b >= e) continue;
      TextRun run;
      run.text = plain.substr(b, e - b);
      // Measured from the start of the line, not summed from earlier runs, so text outside the
      // spans still takes up its room.
      run.x = FontRaster::MeasureWidth(font, std::string_view(plain.data() + ls, b - ls));
      run.hasColor = span.hasColor;
      run.color = span.color;
      line.runs.push_back(std::move(run));
    }
    line.width = FontRaster::MeasureWidth(font, std::string_view(plain.data() + ls, le - ls));
    layout.maxWidth = std::max(layout.maxWidth, line.width);
    layout.lines.push_back(std::move(line));
  }
  return layout;
}

}  // namespace Engine
