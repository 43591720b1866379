#pragma once
// A cast of a component to one of its possible classes that remembers the dynamic types it
// failed for. Finds and component look-ups cast every component they pass; a failing
// dynamic_cast across shared libraries compares type names one class at a time, and most of
// those casts fail, so every miss after the first for a type costs one look-up here.
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace Engine {

namespace Detail {

// The dynamic types (by their type_info) known not to convert to one class.
class CastMisses {
 public:
  bool Contains(const std::type_info* type) const {
    if (_slots.empty()) return false;
    for (std::size_t i = Slot(type);; i = (i + 1) & (_slots.size() - 1)) {
      if (_slots[i] == type) return true;
      if (!_slots[i]) return false;
    }
  }
  void Add(const std::type_info* type) {
    if ((_count + 1) * 2 > _slots.size()) Grow();
    std::size_t i = Slot(type);
    while (_slots[i] && _slots[i] != type) i = (i + 1) & (_slots.size() - 1);
    if (!_slots[i]) ++_count;
    _slots[i] = type;
  }

 private:
  std::size_t Slot(const std::type_info* type) const {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type));
    return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ull) >> 40) & (_slots.size() - 1);
  }
  void Grow() {
    std::vector<const std::type_info*> old;
    old.swap(_slots);
    _slots.assign(old.empty() ? 64 : old.size() * 2, nullptr);
    _count = 0;
    for (const std::type_info* t : old)
      if (t) Add(t);
  }
  std::vector<const std::type_info*> _slots;
  std::size_t _count = 0;
};

}  // namespace Detail

// dynamic_cast<T*>(c), with the misses remembered per thread.
template <class T, class C>
T* ComponentCast(C* c) {
  if (!c) return nullptr;
  thread_local Detail::CastMisses misses;
  const std::type_info* type = &typeid(*c);
  if (misses.Contains(type)) return nullptr;
  T* t = dynamic_cast<T*>(c);
  if (!t) misses.Add(type);
  return t;
}

}  // namespace Engine
