#pragma once
// Stepped routines: C++20 coroutines started on a behaviour and advanced by the frame loop.
// A routine starts eagerly (its body runs at once up to the first real wait) and stops without
// resuming when its behaviour's object is deactivated or destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/ref.h"

namespace Engine {

class Behaviour;

// Wait for the next frame's routine phase.
struct NextFrame {};
// Wait for the end of this frame (after rendering).
struct EndOfFrame {};
// Wait for scaled seconds (a non-positive duration continues at once).
struct WaitSeconds {
  float seconds;
};
// Wait for real (unscaled) seconds.
struct WaitRealSeconds {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, Predicate, EndOfFrame };

struct RoutineWait {
  WaitKind kind = WaitKind::None;
  long long frame = 0;
  double until = 0;
  std::function<bool()> predicate;
};

struct RoutineRun {
  std::uint64_t id = 0;
  Ref<Behaviour> owner;
  ObjectId ownerObject = 0;
  std::string label;
  std::coroutine_handle<> top;
  std::coroutine_handle<> leaf;
  RoutineWait wait;
  bool done = false;
  bool stopped = false;
  bool running = false;
};

// Anything with `IsDone()` (tasks, tweens, web requests) can be awaited in a routine.
template <class T>
concept DoneAwaitable = requires(T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  template <class W>
  struct WaitAwaiter {
    RoutineRun* run;
    RoutineWait wait;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Handle h) noexcept {
      run->wait = std::move(wait);
      run->leaf = h;
    }
    void await_resume() const noexcept {}
  };

  struct ChildAwaiter;

  template <class T>
  struct DoneAwaiter {
    T object;
    RoutineRun* run;
    bool await_ready() { return object.IsDone(); }
    void await_suspend(Handle h) {
      run->wait = RoutineWait{WaitKind::Predicate, 0, 0, [this] { return object.IsDone(); }};
      run->leaf = h;
    }
    decltype(auto) await_resume() {
      if constexpr (requires { object.Result(); }) {
        return object.Result();
      }
    }
  };

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineRun* run = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    WaitAwaiter<NextFrame> await_transform(NextFrame);
    WaitAwaiter<EndOfFrame> await_transform(EndOfFrame);
    WaitAwaiter<WaitSeconds> await_transform(WaitSeconds w);
    WaitAwaiter<WaitRealSeconds> await_transform(WaitRealSeconds w);
    WaitAwaiter<WaitUntil> await_transform(WaitUntil w);
    WaitAwaiter<WaitWhile> await_transform(WaitWhile w);
    ChildAwaiter await_transform(Routine&& child);
    template <DoneAwaitable T>
    DoneAwaiter<std::decay_t<T>> await_transform(T&& object) {
      return DoneAwaiter<std::decay_t<T>>{std::forward<T>(object), run};
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : _handle(std::exchange(o._handle, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Destroy();
      _handle = std::exchange(o._handle, {});
    }
    return *this;
  }
  ~Routine() { Destroy(); }

  bool Valid() const { return static_cast<bool>(_handle); }
  Handle GetHandle() const { return _handle; }
  Handle Release() { return std::exchange(_handle, {}); }

 private:
  explicit Routine(Handle h) : _handle(h) {}
  void Destroy() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
  Handle _handle;
};

struct Routine::ChildAwaiter {
  Routine child;
  RoutineRun* run;
  bool await_ready() const noexcept { return !child._handle || child._handle.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept {
    auto& p = child._handle.promise();
    p.run = run;
    p.continuation = parent;
    run->leaf = child._handle;
    return child._handle;
  }
  void await_resume() {
    if (child._handle && child._handle.promise().exception)
      std::rethrow_exception(child._handle.promise().exception);
  }
};

inline Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
  return ChildAwaiter{std::move(child), run};
}

// Identifies a started routine for StopRoutine; empty when the routine already finished.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// The world's list of running routines; the frame loop advances it.
class RoutineRunner {
 public:
  static RoutineHandle Start(Behaviour* owner, Routine routine, std::string label);
  static void Stop(RoutineHandle handle);
  static void StopAllOf(const Behaviour* owner);
  static void StopAllOnObject(ObjectId objectId);
  static bool IsRunning(RoutineHandle handle);
  static int Count();
  // Resumes routines whose frame or time wait is satisfied (frame step 5).
  static void AdvanceUpdatePhase();
  // Resumes routines waiting for the end of the frame (frame step 10).
  static void AdvanceEndOfFrame();
  static void Reset();
};

}  // namespace Engine
