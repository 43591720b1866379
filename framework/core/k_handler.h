#pragma once
// A typed event handler with an identity: (receiving object, member function), the free function,
// or, for any other callable, the KHandler object it was first wrapped in (copies stay equal).
// Handlers bound to an engine object are identified by its never-reused id, and are skipped once
// the object is gone, so a handler never calls into a destroyed component.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/object.h"

namespace Kavo {

struct KHandlerKey {
  enum class Kind : std::uint8_t { None, Free, Member, Callable };
  Kind kind = Kind::None;
  bool engineReceiver = false;
  std::uintptr_t receiver = 0;  // engine object id, or the receiver's address for other objects
  std::array<unsigned char, 16> function{};

  bool operator==(const KHandlerKey& o) const = default;
  static std::uint64_t NextCallableToken();
};

namespace detail {
template <class P>
inline constexpr bool kHandlerParamOk = !std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>;

template <class F>
struct CallableTraits : CallableTraits<decltype(&std::decay_t<F>::operator())> {};
template <class R, class... P>
struct CallableTraits<R (*)(P...)> {
  using Params = std::tuple<std::decay_t<P>...>;
};
template <class R, class C, class... P>
struct CallableTraits<R (C::*)(P...)> {
  using Params = std::tuple<std::decay_t<P>...>;
};
template <class R, class C, class... P>
struct CallableTraits<R (C::*)(P...) const> {
  using Params = std::tuple<std::decay_t<P>...>;
};
}  // namespace detail

template <class... A>
class KHandler {
 public:
  KHandler() = default;

  // A free function: its address is its identity.
  template <class... P>
    requires(sizeof...(P) == sizeof...(A) && (std::is_same_v<std::decay_t<P>, A> && ...))
  KHandler(void (*fn)(P...)) {
    static_assert((detail::kHandlerParamOk<P> && ...), "handler parameters are values or const references");
    _key.kind = KHandlerKey::Kind::Free;
    std::memcpy(_key.function.data(), &fn, sizeof(fn));
    _fn = [fn](const A&... a) { fn(a...); };
  }

  // A member function of a receiver: (receiver, function) is the identity.
  template <class C, class M, class... P>
    requires(std::is_base_of_v<M, C> && sizeof...(P) == sizeof...(A) && (std::is_same_v<std::decay_t<P>, A> && ...))
  KHandler(C* receiver, void (M::*fn)(P...)) {
    BindMember(static_cast<M*>(receiver), fn);
  }
  template <class C, class M, class... P>
    requires(std::is_base_of_v<M, C> && sizeof...(P) == sizeof...(A) && (std::is_same_v<std::decay_t<P>, A> && ...))
  KHandler(C* receiver, void (M::*fn)(P...) const) {
    BindMember(static_cast<M*>(receiver), fn);
  }

  // Any other callable (a lambda): identity is a fresh token, shared by copies of this handler.
  template <class F>
    requires(std::is_invocable_v<F&, const A&...> && !std::is_same_v<std::decay_t<F>, KHandler> &&
             !std::is_pointer_v<std::decay_t<F>>)
  KHandler(F&& f) : _fn(std::forward<F>(f)) {
    _key.kind = KHandlerKey::Kind::Callable;
    const std::uint64_t token = KHandlerKey::NextCallableToken();
    std::memcpy(_key.function.data(), &token, sizeof(token));
  }

  bool operator==(const KHandler& o) const { return _key == o._key; }
  // Ties a handler to an engine object's life: it is skipped once that object is gone. Components
  // use it for the lambdas they register, which capture the component.
  void SetLife(std::shared_ptr<Engine::LifeRecord> life) {
    if (!_life) _life = std::move(life);
  }
  // For the registry's flat call list.
  const std::function<void(const A&...)>& Function() const { return _fn; }
  const Engine::LifeRecord* LifeRaw() const { return _life.get(); }
  explicit operator bool() const { return static_cast<bool>(_fn); }
  const KHandlerKey& Key() const { return _key; }
  // False once the receiving engine object is destroyed.
  bool IsAlive() const { return !_life || _life->alive; }

  void operator()(const A&... a) const {
    if (_life && !_life->alive) return;
    if (_fn) _fn(a...);
  }

 private:
  template <class M, class Fn>
  void BindMember(M* receiver, Fn fn) {
    static_assert(sizeof(Fn) <= 16, "member function pointer larger than expected");
    _key.kind = KHandlerKey::Kind::Member;
    std::memcpy(_key.function.data(), &fn, sizeof(fn));
    if constexpr (std::is_base_of_v<Engine::Object, M>) {
      _key.engineReceiver = true;
      _key.receiver = receiver ? static_cast<std::uintptr_t>(static_cast<const Engine::Object*>(receiver)->Id()) : 0;
      if (receiver) _life = static_cast<const Engine::Object*>(receiver)->Life();
    } else {
      _key.receiver = reinterpret_cast<std::uintptr_t>(receiver);
    }
    _fn = [receiver, fn](const A&... a) { (receiver->*fn)(a...); };
  }

  std::function<void(const A&...)> _fn;
  std::shared_ptr<Engine::LifeRecord> _life;
  KHandlerKey _key;
};

// KHandler for the parameter list of a callable, member function or free function.
template <class Tuple>
struct KHandlerFor;
template <class... A>
struct KHandlerFor<std::tuple<A...>> {
  using type = KHandler<A...>;
};
template <class F>
using KHandlerOf = typename KHandlerFor<typename detail::CallableTraits<F>::Params>::type;

// Makes a handler from a receiver and member function, deducing the parameter list.
template <class C, class M, class R, class... P>
auto MakeHandler(C* receiver, R (M::*fn)(P...)) {
  return KHandler<std::decay_t<P>...>(receiver, fn);
}
template <class C, class M, class R, class... P>
auto MakeHandler(C* receiver, R (M::*fn)(P...) const) {
  return KHandler<std::decay_t<P>...>(receiver, fn);
}
template <class R, class... P>
auto MakeHandler(R (*fn)(P...)) {
  return KHandler<std::decay_t<P>...>(fn);
}
template <class F>
  requires(!std::is_pointer_v<std::decay_t<F>>)
auto MakeHandler(F&& f) {
  return KHandlerOf<F>(std::forward<F>(f));
}
template <class... A>
KHandler<A...> MakeHandler(KHandler<A...> h) {
  return h;
}

}  // namespace Kavo
