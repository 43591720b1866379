#pragma once
// KEventHandler: the framework's named-event registry. Listeners register typed handlers under an
// event name, globally or on a target object (a scene object or component, keyed by its
// never-reused engine id); senders raise the event by name with zero to six arguments. One name
// carries one parameter list per scope and target: registering another list throws
// std::invalid_argument, raising with another list is silent. Stored lists are replaced, never
// changed in place, so a raise walks the list as it was when it began. Main thread only.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/describe/enum.hpp>

#include "engine/core/object.h"
#include "framework/core/k_handler.h"

namespace Kavo {

enum class eEntityEventAutoRemove : int { None = 0, Disable = 1, Destroy = 2 };
BOOST_DESCRIBE_ENUM(eEntityEventAutoRemove, None, Disable, Destroy)

// The framework's own event names.
struct KEvents {
  static constexpr const char* OnReloadDataInfo = "OnReloadDataInfo";
  static constexpr const char* OnTouchDown = "OnTouchDown";
  static constexpr const char* OnTouchDrag = "OnTouchDrag";
  static constexpr const char* OnTouchClick = "OnTouchClick";
  static constexpr const char* OnTouchUp = "OnTouchUp";
  static constexpr const char* OnAppModeInitialized = "OnAppModeInitialized";
  static constexpr const char* OnSceneObjectAssetLoaded = "OnSceneObjectAssetLoaded";
  static constexpr const char* OnScene_PawnEnter = "OnScene_PawnEnter";
  static constexpr const char* OnScene_PawnExit = "OnScene_PawnExit";
  static constexpr const char* OnPawnControllerAttached = "OnPawnControllerAttached";
  static constexpr const char* OnEventHandlerClear = "OnEventHandlerClear";
  static constexpr const char* OnEventTimerEnd = "OnEventTimerEnd";
};

template <class... A>
struct KSignatureTag {
  // One address per parameter list: a pointer compare on every raise, with the type_info as
  // the fallback where a module keeps its own copy.
  static inline const char id = 0;
};

// The stored handler list of one name: all handlers share one parameter list.
class KHandlerListBase {
 public:
  virtual ~KHandlerListBase() = default;
  const std::type_info& Signature() const { return *_signature; }
  template <class... A>
  bool Is() const {
    return _tag == &KSignatureTag<A...>::id || *_signature == typeid(KSignatureTag<A...>);
  }
  virtual size_t Count() const = 0;

 protected:
  KHandlerListBase(const std::type_info& sig, const void* tag) : _signature(&sig), _tag(tag) {}
  const std::type_info* _signature;
  const void* _tag;
};

template <class... A>
class KHandlerList final : public KHandlerListBase {
 public:
  KHandlerList() : KHandlerListBase(typeid(KSignatureTag<A...>), &KSignatureTag<A...>::id) {}
  size_t Count() const override { return handlers.size(); }
  // Never changed once the list is stored (a change stores a new list), so a raise walks it
  // directly: each handler's callable sits in place, one load nearer than through a pointer.
  std::vector<KHandler<A...>> handlers;
};

using KHandlerListPtr = std::shared_ptr<const KHandlerListBase>;

class KEventHandler {
 public:
  KEventHandler() = delete;

  // ---- registration -------------------------------------------------------------------------
  // Global: RegisterEvent(name, handler) with a KHandler, a free function or a lambda, or
  // RegisterEvent(name, receiver, &Class::Method).
  template <class H>
  static void RegisterEvent(std::string_view eventName, H&& handler) {
    AddGlobal(eventName, MakeHandler(std::forward<H>(handler)));
  }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  static void RegisterEvent(std::string_view eventName, C* receiver, M method) {
    AddGlobal(eventName, MakeHandler(receiver, method));
  }
  // Targeted: RegisterEvent(obj, name, handler) / RegisterEvent(obj, name, receiver, &Class::Method).
  template <class H>
  static void RegisterEvent(const Engine::Object* obj, std::string_view eventName, H&& handler) {
    AddTargeted(obj, eventName, MakeHandler(std::forward<H>(handler)));
  }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  static void RegisterEvent(const Engine::Object* obj, std::string_view eventName, C* receiver, M method) {
    AddTargeted(obj, eventName, MakeHandler(receiver, method));
  }

  // ---- removal ------------------------------------------------------------------------------
  // Removes the most recently registered equal handler.
  template <class H>
  static void UnregisterEvent(std::string_view eventName, H&& handler) {
    RemoveOne(GlobalSlot(eventName), MakeHandler(std::forward<H>(handler)));
  }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  static void UnregisterEvent(std::string_view eventName, C* receiver, M method) {
    RemoveOne(GlobalSlot(eventName), MakeHandler(receiver, method));
  }
  template <class H>
  static void UnregisterEvent(const Engine::Object* obj, std::string_view eventName, H&& handler) {
    if (!obj) return LogNullTarget("UnregisterEvent");
    RemoveOne(TargetSlot(obj->Id(), eventName), MakeHandler(std::forward<H>(handler)));
  }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  static void UnregisterEvent(const Engine::Object* obj, std::string_view eventName, C* receiver, M method) {
    if (!obj) return LogNullTarget("UnregisterEvent");
    RemoveOne(TargetSlot(obj->Id(), eventName), MakeHandler(receiver, method));
  }
  // Drops every handler under the name.
  static void UnregisterEvent(std::string_view eventName);
  template <class N>
    requires std::is_convertible_v<N, std::string_view>
  static void UnregisterEvent(std::nullptr_t, N&&) {
    LogNullTarget("UnregisterEvent");
  }
  static void UnregisterEvent(const Engine::Object* obj, std::string_view eventName);

  // ---- raising ------------------------------------------------------------------------------
  template <class... U>
  static void ExecuteEvent(std::string_view eventName, U&&... args) {
    Raise<Norm<U>...>(FindGlobal(eventName), Normalize(std::forward<U>(args))...);
  }
  template <class... U>
  static void ExecuteEvent(const Engine::Object* obj, std::string_view eventName, U&&... args) {
    if (!obj) return;
    Raise<Norm<U>...>(FindTargeted(obj->Id(), eventName), Normalize(std::forward<U>(args))...);
  }
  template <class N, class... U>
    requires std::is_convertible_v<N, std::string_view>
  static void ExecuteEvent(std::nullptr_t, N&&, U&&...) {}
  // Behaves exactly as ExecuteEvent.
  template <class... U>
  static void ExecuteNetworkEvent(std::string_view eventName, U&&... args) {
    ExecuteEvent(eventName, std::forward<U>(args)...);
  }
  template <class... U>
  static void ExecuteNetworkEvent(const Engine::Object* obj, std::string_view eventName, U&&... args) {
    ExecuteEvent(obj, eventName, std::forward<U>(args)...);
  }
  // Raises on the scheduler's next per-frame pass with the values captured now; the handler list
  // is looked up when it fires. A targeted raise captures the target's id, so a target destroyed
  // meanwhile simply has no handlers.
  template <class... U>
  static void ExecuteDelayedEvent(std::string_view eventName, U&&... args) {
    ScheduleRaise([name = std::string(eventName), tup = std::tuple<Norm<U>...>(Normalize(std::forward<U>(args))...)] {
      std::apply([&](const auto&... a) { Raise<Norm<U>...>(FindGlobal(name), a...); }, tup);
    });
  }
  template <class N, class... U>
    requires std::is_convertible_v<N, std::string_view>
  static void ExecuteDelayedEvent(std::nullptr_t, N&&, U&&...) {}
  template <class... U>
  static void ExecuteDelayedEvent(const Engine::Object* obj, std::string_view eventName, U&&... args) {
    if (!obj) return;
    ScheduleRaise([id = obj->Id(), name = std::string(eventName),
                   tup = std::tuple<Norm<U>...>(Normalize(std::forward<U>(args))...)] {
      std::apply([&](const auto&... a) { Raise<Norm<U>...>(FindTargeted(id, name), a...); }, tup);
    });
  }

  // ---- inspection ---------------------------------------------------------------------------
  // The stored list (cast with std::dynamic_pointer_cast<const KHandlerList<A...>>), or none.
  static KHandlerListPtr GetDelegate(std::string_view eventName);
  static KHandlerListPtr GetDelegate(const Engine::Object* obj, std::string_view eventName);
  template <class N>
    requires std::is_convertible_v<N, std::string_view>
  static KHandlerListPtr GetDelegate(std::nullptr_t, N&&) {
    return nullptr;
  }

  // Drops every targeted registration, then raises "OnEventHandlerClear" globally.
  static void ClearTable();
  // Empties both tables (framework reset for tests).
  static void Reset();
  // Number of targets that have an inner map (they stay until ClearTable).
  static size_t TargetCount();

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using NameMap = std::unordered_map<std::string, KHandlerListPtr, NameHash, std::equal_to<>>;

  template <class U>
  using Norm = std::conditional_t<std::is_convertible_v<std::decay_t<U>, const char*> &&
                                      !std::is_null_pointer_v<std::decay_t<U>>,
                                  std::string, std::decay_t<U>>;
  template <class U>
  static decltype(auto) Normalize(U&& v) {
    if constexpr (std::is_convertible_v<std::decay_t<U>, const char*> && !std::is_null_pointer_v<std::decay_t<U>>)
      return std::string(v);
    else
      return std::forward<U>(v);
  }

  // Keeps lists that were replaced during a raise alive until the outermost raise ends.
  struct RaiseScope {
    RaiseScope() { ++s_raiseDepth; }
    ~RaiseScope() {
      if (--s_raiseDepth == 0 && !s_retired.empty()) s_retired.clear();
    }
  };

  template <class... A, class... V>
  static void Raise(const KHandlerListBase* list, const V&... args) {
    if (!list || !list->Is<A...>()) return;
    const auto* typed = static_cast<const KHandlerList<A...>*>(list);
    RaiseScope scope;
    for (const auto& h : typed->handlers) {
      const auto* life = h.LifeRaw();
      if (life && !life->alive) continue;  // the receiving object is gone
      const auto& fn = h.Function();
      if (fn) fn(args...);
    }
  }

  template <class... A>
  static void AddGlobal(std::string_view eventName, KHandler<A...> handler) {
    Add(GlobalSlotForWrite(eventName), eventName, std::move(handler));
  }
  template <class... A>
  static void AddTargeted(const Engine::Object* obj, std::string_view eventName, KHandler<A...> handler) {
    if (!obj) return LogNullTarget("RegisterEvent");
    Add(TargetSlotForWrite(obj->Id(), eventName), eventName, std::move(handler));
  }
  template <class... A>
  static void Add(KHandlerListPtr& slot, std::string_view eventName, KHandler<A...> handler) {
    auto next = std::make_shared<KHandlerList<A...>>();
    if (slot && slot->Count() > 0) {
      if (!slot->Is<A...>()) ThrowMismatch(eventName, slot->Signature(), typeid(KSignatureTag<A...>));
      const auto& old = static_cast<const KHandlerList<A...>&>(*slot);
      next->handlers.reserve(old.handlers.size() + 1);
      next->handlers = old.handlers;
    }
    next->handlers.push_back(std::move(handler));
    Store(slot, std::move(next));
  }
  template <class... A>
  static void RemoveOne(KHandlerListPtr* slot, const KHandler<A...>& handler) {
    if (!slot || !*slot || !(*slot)->Is<A...>()) return;
    const auto& old = static_cast<const KHandlerList<A...>&>(**slot);
    for (size_t i = old.handlers.size(); i-- > 0;) {
      if (old.handlers[i] == handler) {
        auto next = std::make_shared<KHandlerList<A...>>();
        next->handlers = old.handlers;
        next->handlers.erase(next->handlers.begin() + static_cast<std::ptrdiff_t>(i));
            Store(*slot, std::move(next));
        return;
      }
    }
  }

  // Inline: a raise is a lookup and a walk, and the lookup is most of it.
  static const KHandlerListBase* FindGlobal(std::string_view eventName) {
    auto it = s_GlobalEventTable.find(eventName);
    return it == s_GlobalEventTable.end() ? nullptr : it->second.get();
  }
  static const KHandlerListBase* FindTargeted(Engine::ObjectId id, std::string_view eventName);
  static KHandlerListPtr* GlobalSlot(std::string_view eventName);
  static KHandlerListPtr* TargetSlot(Engine::ObjectId id, std::string_view eventName);
  static KHandlerListPtr& GlobalSlotForWrite(std::string_view eventName);
  static KHandlerListPtr& TargetSlotForWrite(Engine::ObjectId id, std::string_view eventName);
  static void Store(KHandlerListPtr& slot, KHandlerListPtr next);
  static void Retire(KHandlerListPtr list);
  [[noreturn]] static void ThrowMismatch(std::string_view eventName, const std::type_info& stored, const std::type_info& given);
  static void LogNullTarget(const char* operation);
  static void ScheduleRaise(std::function<void()> raise);

  static NameMap s_GlobalEventTable;
  static std::unordered_map<Engine::ObjectId, NameMap> s_EventTable;
  static int s_raiseDepth;
  static std::vector<KHandlerListPtr> s_retired;
};

}  // namespace Kavo
