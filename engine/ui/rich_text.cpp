/*
 * Turns a string with colour tags into plain text plus a list of coloured byte ranges.
 * ParseRichText scans once from left to right with a stack of open colours: an accepted colour tag
 * starts a new span, and a character outside accepted tags is appended to the plain text and
 * stretches the last span. ParseColorName reads the tag's value, and its result decides whether
 * the tag is accepted or stays as text.
 */
#include "engine/ui/rich_text.h"

#include <cctype>
#include <map>

namespace Engine {

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which bytes above 127 are where char is signed,
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

bool ParseColorName(std::string_view name, Vec4& out) {
  // Quotes go only as a matching pair; the size check keeps a single quote character from counting
  // as both ends.
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  if (!name.empty() && name[0] == '#') {
    const std::string_view h = name.substr(1);
    std::vector<int> digits;
    for (char c : h) {
      const int d = Hex(c);
      if (d < 0) return false;
      digits.push_back(d);
    }
    if (h.size() == 3 || h.size() == 4) {
      // One digit per channel over 15 equals the doubled digit over 255: 8 gives 8/15, the same as
      // 0x88/255.
      out = Vec4(digits[0] / 15.0f, digits[1] / 15.0f, digits[2] / 15.0f, h.size() == 4 ? digits[3] / 15.0f : 1.0f);
      return true;
    }
    if (h.size() == 6 || h.size() == 8) {
      // Two digits per channel: "80" gives 8 * 16 + 0 = 128, so 128/255, about 0.502.
      auto byte = [&](int i) { return (digits[i * 2] * 16 + digits[i * 2 + 1]) / 255.0f; };
      out = Vec4(byte(0), byte(1), byte(2), h.size() == 8 ? byte(3) : 1.0f);
      return true;
    }
    return false;
  }
  static const std::map<std::string, Vec4> names = {
      {"red", {1, 0, 0, 1}},          {"green", {0, 0.5f, 0, 1}},     {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},        {"black", {0, 0, 0, 1}},        {"yellow", {1, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},         {"aqua", {0, 1, 1, 1}},         {"magenta", {1, 0, 1, 1}},
      {"fuchsia", {1, 0, 1, 1}},      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"orange", {1, 0.647f, 0, 1}},  {"purple", {0.5f, 0, 0.5f, 1}}, {"brown", {0.647f, 0.165f, 0.165f, 1}},
      {"lime", {0, 1, 0, 1}},         {"navy", {0, 0, 0.5f, 1}},      {"olive", {0.5f, 0.5f, 0, 1}},
      {"teal", {0, 0.5f, 0.5f, 1}},   {"silver", {0.75f, 0.75f, 0.75f, 1}}, {"maroon", {0.5f, 0, 0, 1}},
      {"darkblue", {0, 0, 0.545f, 1}}, {"lightblue", {0.678f, 0.847f, 0.902f, 1}},
  };
  auto it = names.find(Lower(name));
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

RichText ParseRichText(std::string_view text, bool richText) {
  RichText out;
  std::vector<Vec4> stack;
  auto mark = [&] {
    // Starts a new span at the current end of the plain text with the current colour.
    TextSpan span;
    span.begin = span.end = out.plain.size();
    span.hasColor = !stack.empty();
    if (!stack.empty()) span.color = stack.back();
    // An empty last span is replaced, so adjacent tags leave no zero-length spans:
    // "<color=red><color=blue>x" yields one blue span.
    if (!out.spans.empty() && out.spans.back().begin == out.spans.back().end) out.spans.pop_back();
    out.spans.push_back(span);
  };
  // The first span must exist before the loop, which extends spans.back() for the first literal
  // character.
  mark();
  std::size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == '<') {
      const std::size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        const std::string lower = Lower(tag);
        bool handled = false;
        if (lower.rfind("color=", 0) == 0) {
          Vec4 c;
          if (ParseColorName(tag.substr(6), c)) {
            stack.push_back(c);
            mark();
            handled = true;
          }
        } else if (lower == "/color") {
          // A closing tag without an open colour is still consumed.
          if (!stack.empty()) stack.pop_back();
          mark();
          handled = true;
        } else if (lower == "b" || lower == "/b" || lower == "i" || lower == "/i" || lower == "/size" ||
                   lower.rfind("size=", 0) == 0) {
          handled = true;
        }
        if (handled) {
          i = close + 1;
          continue;
        }
      }
    }
    // After a rejected tag only its '<' is copied and the scan goes on right behind it, so "<x<b>"
    // still drops the inner tag and gives "<x".
    out.plain.push_back(text[i]);
    out.spans.back().end = out.plain.size();
    ++i;
  }
  // A tag at the very end leaves an empty span. The only span is kept even when empty, so spans
  // has at least one entry.
  if (out.spans.size() > 1 && out.spans.back().begin == out.spans.back().end) out.spans.pop_back();
  return out;
}

std::string StripRichText(std::string_view text) { return ParseRichText(text, true).plain; }

}  // namespace Engine
