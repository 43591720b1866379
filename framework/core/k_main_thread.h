#pragma once
// Main-thread waiting for async work: `co_await KScheduler::Instance()->WaitMainThread()` (or a
// `WaitForMainThread`) continues on the engine's main thread — at once when already there, else
// through the engine's main-thread queue in the next frame; `co_await KScheduler::Wait(d)`
// continues from the scheduler's pass after `d` seconds of scaled time.
#include <coroutine>
#include <functional>
#include <thread>

namespace Kavo {

class KMainThreadAwaiter;

// Records which thread is the engine's main thread (called once at start-up, on that thread).
class KEngineContextUtil {
 public:
  static void Install();
  static std::thread::id EngineThreadId();
  static bool IsEngineThread();
  // Work posted here runs on the main thread during the next frame.
  static void Post(std::function<void()> work);
};

class WaitForMainThread {
 public:
  WaitForMainThread() = default;
  explicit WaitForMainThread(float delay) : Delay(delay) {}
  float Delay = 0;

  KMainThreadAwaiter operator co_await() const;
};

class KMainThreadAwaiter {
 public:
  explicit KMainThreadAwaiter(WaitForMainThread input) : Input(input) {}

  WaitForMainThread Input;
  bool IsCompleted() const { return _done; }
  void GetResult() const {}
  // Arranges for `continuation` to run on the main thread (see the header comment).
  void OnCompleted(std::function<void()> continuation);

  // Coroutine protocol: a wait with no delay made on the main thread continues without leaving
  // the awaiting call; everything else resumes from the main thread.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  bool _done = false;
  std::function<void()> _continuation;
};

struct KAwaitExtensions {
  static KMainThreadAwaiter GetAwaiter(const WaitForMainThread& instruction) { return KMainThreadAwaiter(instruction); }
};

inline KMainThreadAwaiter WaitForMainThread::operator co_await() const { return KMainThreadAwaiter(*this); }

}  // namespace Kavo
