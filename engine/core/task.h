#pragma once
// Async tasks for main-thread and worker-thread work. A task starts eagerly: calling a
// task-returning operation runs its body at once up to its first real suspension. Awaiting a
// finished task continues without leaving the caller. Work that must touch objects returns to
// the main thread with `co_await SwitchToMainThread()`.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"

namespace Engine {

namespace detail {
template <class T>
struct TaskState {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::mutex mutex;
  std::atomic<bool> done{false};
  std::optional<Stored> value;
  std::exception_ptr exception;
  bool observed = false;
  std::coroutine_handle<> continuation;
  std::vector<std::function<void()>> callbacks;

  ~TaskState() {
    if (exception && !observed) {
      try {
        std::rethrow_exception(exception);
      } catch (const std::exception& e) {
        Log::Error(std::string("Unobserved exception in a task: ") + e.what());
      } catch (...) {
        Log::Error("Unobserved exception in a task");
      }
    }
  }

  // Publishes completion; returns the continuation to resume, if any.
  std::coroutine_handle<> Complete() {
    std::vector<std::function<void()>> cbs;
    std::coroutine_handle<> cont;
    {
      std::lock_guard lock(mutex);
      done.store(true);
      cont = std::exchange(continuation, {});
      cbs.swap(callbacks);
    }
    for (auto& cb : cbs) cb();
    return cont;
  }
};

template <class T, class Derived>
struct TaskPromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  template <class U>
  void return_value(U&& v) {
    state->value.emplace(std::forward<U>(v));
  }
};
template <class Derived>
struct TaskPromiseBase<void, Derived> {
  std::shared_ptr<TaskState<void>> state = std::make_shared<TaskState<void>>();
  void return_void() { state->value.emplace(); }
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using State = detail::TaskState<T>;

  struct promise_type : detail::TaskPromiseBase<T, promise_type> {
    Task get_return_object() { return Task(this->state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto state = h.promise().state;
        h.destroy();
        auto cont = state->Complete();
        return cont ? cont : std::noop_coroutine();
      }
      void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { this->state->exception = std::current_exception(); }
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : _state(std::move(s)) {}

  static Task FromResult(typename State::Stored value) requires(!std::is_void_v<T>) {
    auto s = std::make_shared<State>();
    s->value.emplace(std::move(value));
    s->done = true;
    return Task(s);
  }
  static Task Completed() requires(std::is_void_v<T>) {
    auto s = std::make_shared<State>();
    s->value.emplace();
    s->done = true;
    return Task(s);
  }

  bool Valid() const { return static_cast<bool>(_state); }
  bool IsDone() const { return _state && _state->done.load(); }
  bool IsFaulted() const { return IsDone() && _state->exception; }

  // The result of a finished task; rethrows its exception.
  decltype(auto) Result() const {
    if (!IsDone()) throw std::logic_error("Task result read before the task finished");
    if (_state->exception) {
      _state->observed = true;
      std::rethrow_exception(_state->exception);
    }
    if constexpr (!std::is_void_v<T>) return static_cast<T&>(*_state->value);
  }

  // Calls `fn` when the task finishes (at once when it already has), on the finishing thread.
  void OnDone(std::function<void()> fn) const {
    if (!_state) return;
    {
      std::lock_guard lock(_state->mutex);
      if (!_state->done.load()) {
        _state->callbacks.push_back(std::move(fn));
        return;
      }
    }
    fn();
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return !state || state->done.load(); }
    bool await_suspend(std::coroutine_handle<> h) noexcept {
      std::lock_guard lock(state->mutex);
      if (state->done.load()) return false;
      state->continuation = h;
      return true;
    }
    decltype(auto) await_resume() const {
      if (!state) throw std::logic_error("awaiting an empty task");
      if (state->exception) {
        state->observed = true;
        std::rethrow_exception(state->exception);
      }
      if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
  };
  Awaiter operator co_await() const noexcept { return Awaiter{_state}; }

 private:
  std::shared_ptr<State> _state;
};

// Continues on the main thread: at once when already there, else through the main-thread queue.
struct SwitchToMainThread {
  bool await_ready() const noexcept { return MainThread::IsMainThread(); }
  void await_suspend(std::coroutine_handle<> h) const { MainThread::Post([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};

// Continues on a worker thread.
struct SwitchToWorker {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { WorkerPool::Post([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};

// Runs `fn` on a worker thread and finishes on the main thread with its result.
//
// With GCC 12, a temporary that has a destructor (a lambda with captures, a std::string) must
// not appear inside a co_await expression: the compiler destroys it twice. Bind it first:
//   auto job = RunOnWorker([path] { return Read(path); });
//   auto text = co_await job;
template <class F>
auto RunOnWorker(F fn) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  co_await SwitchToWorker{};
  if constexpr (std::is_void_v<R>) {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    co_await SwitchToMainThread{};
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<R> result;
    std::exception_ptr error;
    try {
      result.emplace(fn());
    } catch (...) {
      error = std::current_exception();
    }
    co_await SwitchToMainThread{};
    if (error) std::rethrow_exception(error);
    co_return std::move(*result);
  }
}

}  // namespace Engine
