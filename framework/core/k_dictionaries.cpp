/*
 * Keeps text pairs in two parallel vectors, where keys[i] belongs to values[i], so insertion order
 * survives and a lookup is a linear scan. The typed getters fetch the text through Get and convert
 * it on each call, so an absent key reaches them as empty text. Load empties both vectors and
 * refills them through Set, and Save writes the pairs in vector order.
 */
#include "framework/core/k_dictionaries.h"

#include <fstream>

#include "engine/core/paths.h"
#include "framework/core/k_util.h"

namespace Kavo {

namespace {
// The parts are views into s, so the text behind s must outlive them. Adjacent or trailing
// separators give empty parts: "a,,b," split at "," yields "a", "", "b", "".
std::vector<std::string_view> SplitAt(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  // An empty separator matches at start without advancing, so the loop below would never end.
  if (sep.empty()) {
    parts.push_back(s);
    return parts;
  }
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + sep.size();
  }
}
}  // namespace

std::string SimpleDictionary::Get(std::string_view key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return values[i];
  return "";
}

int SimpleDictionary::GetInt(std::string_view key) const {
  auto v = KUtil::ParseInt(Get(key));
  return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int>(*v) : 0;
}

float SimpleDictionary::GetFloat(std::string_view key) const {
  return static_cast<float>(KUtil::ParseDouble(Get(key)).value_or(0.0));
}

bool SimpleDictionary::GetBool(std::string_view key) const {
  std::string v = Get(key);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  return v == "true";
}

std::vector<int> SimpleDictionary::GetIntArray(std::string_view key) const {
  const std::string v = Get(key);
  // Sized for single digits with one-character separators: "1,2,3" has 5 characters, so 5 / 2 + 1
  // = 3 elements. Empty text still gives one element, 0.
  std::vector<int> out(v.size() / 2 + 1, 0);
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t pos = 2 * i;
    if (pos < v.size() && v[pos] >= '0' && v[pos] <= '9') out[i] = v[pos] - '0';
  }
  return out;
}

std::vector<float> SimpleDictionary::GetFloatArray(std::string_view name, char separator) const {
  const std::string v = Get(name);
  std::vector<float> out;
  for (auto part : SplitAt(v, std::string_view(&separator, 1))) {
    auto d = KUtil::ParseDouble(part);
    if (!d) throw std::invalid_argument("SimpleDictionary.GetFloatArray: '" + std::string(part) + "' is not a number");
    out.push_back(static_cast<float>(*d));
  }
  return out;
}

// Empty parts count as 0, so "3,,5" split at "," gives 3, 0, 5, and an absent key gives a single
// 0.
std::vector<int> SimpleDictionary::GetIntArray(std::string_view name, std::string_view compare) const {
  const std::string v = Get(name);
  std::vector<int> out;
  for (auto part : SplitAt(v, compare)) {
    if (part.empty()) {
      out.push_back(0);
      continue;
    }
    auto i = KUtil::ParseInt(part);
    if (!i || *i < 0 || *i > INT32_MAX || part.front() == '-' || part.front() == '+')
      throw std::invalid_argument("SimpleDictionary.GetIntArray: '" + std::string(part) + "' is not a non-negative integer");
    out.push_back(static_cast<int>(*i));
  }
  return out;
}

// Overwrites in place, so a changed key keeps its position and Set adds no duplicate.
void SimpleDictionary::Set(std::string_view key, std::string_view val) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) {
      values[i] = std::string(val);
      return;
    }
  keys.emplace_back(key);
  values.emplace_back(val);
}

void SimpleDictionary::Remove(std::string_view key) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) {
      // Both vectors must lose the same index, or later keys would pair with the wrong values.
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
      values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

bool SimpleDictionary::Save(const std::string& fileName) const {
  const std::string path = Engine::Paths::DataDir().string() + "/" + fileName;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (size_t i = 0; i < keys.size(); ++i) out << keys[i] << '=' << values[i] << '\n';
  return static_cast<bool>(out);
}

void SimpleDictionary::Load(const std::string& fileName) {
  keys.clear();
  values.clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first '=' splits the line, so "a=b=c" stores "b=c" under "a". A repeated key keeps its
    // last value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    Set(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1));
  }
}

}  // namespace Kavo
