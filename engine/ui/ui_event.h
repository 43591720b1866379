#pragma once
// An event list of an interface element (a button's onClick, a slider's onValueChanged):
// persistent listeners from the scene file (a target, a method and an optional constant
// argument) and run-time listeners added in code. Removing the run-time listeners leaves the
// persistent ones. Listeners may add or remove listeners while the event runs: the change applies
// from the next invocation.
#include <functional>
#include <string>
#include <vector>

#include "engine/reflect/persistent_call.h"
#include "engine/reflect/value.h"

namespace Engine {

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;

  std::vector<PersistentCall> persistentCalls;

  int AddListener(Listener listener) {
    const int id = _nextId++;
    _listeners.push_back({id, std::move(listener)});
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { _listeners.clear(); }
  int GetPersistentEventCount() const { return static_cast<int>(persistentCalls.size()); }
  int RuntimeListenerCount() const { return static_cast<int>(_listeners.size()); }

  // Persistent listeners first (in file order), then run-time ones in the order they were added.
  void Invoke(Args... args) {
    const auto persistent = persistentCalls;
    for (const auto& call : persistent) call.Invoke();
    const auto listeners = _listeners;
    for (const auto& e : listeners)
      if (e.fn) e.fn(args...);
  }

  // Copies keep the persistent listeners only: run-time listeners belong to the code that added
  // them to this particular element.
  UiEvent() = default;
  UiEvent(const UiEvent& other) : persistentCalls(other.persistentCalls) {}
  UiEvent& operator=(const UiEvent& other) {
    persistentCalls = other.persistentCalls;
    return *this;
  }
  UiEvent(UiEvent&&) = default;
  UiEvent& operator=(UiEvent&& other) {
    persistentCalls = std::move(other.persistentCalls);
    return *this;
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> _listeners;
  int _nextId = 1;
};

// In scene files an event list is written as the list of its persistent listeners.
template <class... Args>
struct ValueTraits<UiEvent<Args...>> {
  static constexpr ValueKind kind = ValueKind::List;
  static constexpr ValueKind elementKind = ValueKind::Struct;
  static std::string TypeName() { return "list<PersistentCall>"; }
  static Value To(const UiEvent<Args...>& e) { return ValueTraits<std::vector<PersistentCall>>::To(e.persistentCalls); }
  static bool From(const Value& v, UiEvent<Args...>& out) {
    return ValueTraits<std::vector<PersistentCall>>::From(v, out.persistentCalls);
  }
};

}  // namespace Engine
