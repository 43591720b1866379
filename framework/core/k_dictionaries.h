#pragma once
// SimpleDictionary: an ordered text-to-text table with typed getters and a key=value text file.
// MultiKeyDictionary: a two-level map (it is the outer map itself).
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kavo {

class SimpleDictionary {
 public:
  // The value of the key, or the empty text.
  std::string Get(std::string_view key) const;
  int GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  bool GetBool(std::string_view key) const;
  // One element per character at the even positions 0, 2, 4, ...: its digit, or 0.
  std::vector<int> GetIntArray(std::string_view key) const;
  // Split at the separator; a part that does not parse throws std::invalid_argument.
  std::vector<float> GetFloatArray(std::string_view name, char separator) const;
  std::vector<int> GetIntArray(std::string_view name, std::string_view compare) const;
  void Set(std::string_view key, std::string_view val);
  void Remove(std::string_view key);
  int Count() const { return static_cast<int>(keys.size()); }
  // Writes <data folder>/<fileName>, one "key=value" line per pair. False when it cannot write.
  bool Save(const std::string& fileName) const;
  // Reads `fileName` as given; unreadable files leave what was read, without an error.
  void Load(const std::string& fileName);

  std::vector<std::string> keys;
  std::vector<std::string> values;
};

template <class K1, class K2, class V>
class MultiKeyDictionary : public std::map<K1, std::map<K2, V>> {
 public:
  using Inner = std::map<K2, V>;
  // The inner map of key1, created empty and stored when absent.
  Inner& operator[](const K1& key1) { return std::map<K1, Inner>::operator[](key1); }
  bool ContainsKey(const K1& key1, const K2& key2) const {
    auto it = this->find(key1);
    return it != this->end() && it->second.count(key2) > 0;
  }
};

}  // namespace Kavo
