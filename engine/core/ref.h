#pragma once
// A non-owning handle to a world object that reads as empty once the object is destroyed.
#include <memory>
#include <type_traits>

#include "engine/core/object.h"

namespace Engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {
    if (object) {
      _life = object->Life();
      _ptr = object;
    }
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : _life(other.LifeHandle()), _ptr(other.RawUnchecked()) {}

  T* Get() const { return (_life && _life->alive) ? _ptr : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsAlive() const { return Get() != nullptr; }
  // Id of the referenced object even after it died (0 for an empty handle).
  ObjectId Id() const { return _life ? _life->id : 0; }
  void Reset() {
    _life.reset();
    _ptr = nullptr;
  }

  template <class U>
  Ref<U> As() const {
    if (auto* p = dynamic_cast<U*>(Get())) return Ref<U>(p);
    return {};
  }

  const std::shared_ptr<LifeRecord>& LifeHandle() const { return _life; }
  T* RawUnchecked() const { return _ptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  std::shared_ptr<LifeRecord> _life;
  T* _ptr = nullptr;
};

template <class T>
Ref<T> MakeRef(T* p) {
  return Ref<T>(p);
}

}  // namespace Engine
