#pragma once
// TableDictionary: the dictionary that tables load into. Lookups by key are hashed, and
// enumeration keeps the order in which the rows were added, so lists built from a table (the
// furniture recipes) show in the order the table gives them.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

namespace Kavo::Mossbrick {

template <class K, class V>
class TableDictionary {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // False (and nothing changed) when the key is present already.
  bool Add(const K& key, V value) {
    auto [slot, added] = _index.try_emplace(key, _items.size());
    if (!added) return false;
    try {
      _items.emplace_back(key, std::move(value));
    } catch (...) {
      _index.erase(slot);
      throw;
    }
    return true;
  }
  // Makes room for `count` more entries, so a table's rows go in without regrowing. Room grows
  // at least twofold, so several tables loaded into one dictionary move its entries and rebuild
  // its index a few times in all rather than once per table.
  void Reserve(std::size_t count) {
    const std::size_t wanted = _items.size() + count;
    if (wanted <= _items.capacity()) return;
    const std::size_t room = std::max(wanted, 2 * _items.capacity());
    _items.reserve(room);
    _index.reserve(room);
  }
  // Adds, or replaces the value under a present key in place.
  void Set(const K& key, V value) {
    if (auto* v = Find(key)) {
      *v = std::move(value);
      return;
    }
    Add(key, std::move(value));
  }
  bool Remove(const K& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return false;
    const std::size_t at = it->second;
    _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(at));
    _index.erase(it);
    for (auto& [k, i] : _index)
      if (i > at) --i;
    return true;
  }
  V* Find(const K& key) {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_items[it->second].second;
  }
  const V* Find(const K& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_items[it->second].second;
  }
  bool Contains(const K& key) const { return _index.contains(key); }
  // Throws std::out_of_range for a missing key, as a plain dictionary lookup does.
  V& at(const K& key) {
    if (auto* v = Find(key)) return *v;
    throw std::out_of_range("TableDictionary: key not found");
  }
  const V& at(const K& key) const {
    if (auto* v = Find(key)) return *v;
    throw std::out_of_range("TableDictionary: key not found");
  }
  // A missing key is added with a default value.
  V& operator[](const K& key) {
    if (auto* v = Find(key)) return *v;
    Add(key, V{});
    return _items.back().second;
  }
  void Clear() {
    _items.clear();
    _index.clear();
  }
  std::size_t size() const { return _items.size(); }
  bool empty() const { return _items.empty(); }
  std::vector<K> Keys() const {
    std::vector<K> keys;
    keys.reserve(_items.size());
    for (auto& [k, v] : _items) keys.push_back(k);
    return keys;
  }

  iterator begin() { return _items.begin(); }
  iterator end() { return _items.end(); }
  const_iterator begin() const { return _items.begin(); }
  const_iterator end() const { return _items.end(); }

 private:
  std::vector<value_type> _items;
  // Open addressing: adding a row allocates nothing once the room is reserved.
  boost::unordered_flat_map<K, std::size_t> _index;
};

}  // namespace Kavo::Mossbrick
