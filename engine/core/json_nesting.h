#pragma once
// How deeply a JSON text nests its arrays and objects, counted on the text itself before it is
// parsed. The parser copes with any depth, but every later walk over a parsed document (copies,
// writing it out, building objects from it) recurses once per level, so outside documents are
// measured first and refused past a modest depth instead of overflowing the stack later.
#include <cstddef>
#include <string_view>

namespace Engine {

// The deepest nesting of `[` and `{` outside strings; counting stops once it passes `stopAbove`
// (so a hostile text costs no more than reading it). A top-level scalar has depth 0.
int JsonNestingDepth(std::string_view text, int stopAbove);

inline bool JsonNestingWithin(std::string_view text, int maxDepth) {
  return JsonNestingDepth(text, maxDepth) <= maxDepth;
}

// The start of `text` for a log line: at most `maxBytes`, never ending in the middle of a UTF-8
// sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace Engine
