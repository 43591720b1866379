/*
 * Moves work onto the engine's main thread and resumes waiting code there. Without a delay the
 * awaiter continues directly when already on that thread, or else through the engine's queue; with
 * a delay it goes through the scheduler, which other threads reach by posting first. Each path
 * captures the awaiter by pointer, so it must stay alive until the wait ends. Install has to run
 * before EngineThreadId returns a real id.
 */
#include "framework/core/k_main_thread.h"

#include <atomic>

#include "engine/core/main_thread.h"
#include "framework/core/k_logger.h"
#include "framework/core/k_scheduler.h"

namespace Kavo {

namespace {
std::thread::id s_engineThread;
std::atomic<bool> s_installed{false};
}  // namespace

void KEngineContextUtil::Install() {
  // The id is stored before the flag is set, so a thread that reads the flag as true also sees the
  // id.
  s_engineThread = std::this_thread::get_id();
  s_installed = true;
  Engine::MainThread::MarkMainThread();
}

std::thread::id KEngineContextUtil::EngineThreadId() {
  return s_installed ? s_engineThread : std::thread::id();
}

bool KEngineContextUtil::IsEngineThread() { return Engine::MainThread::IsMainThread(); }

void KEngineContextUtil::Post(std::function<void()> work) { Engine::MainThread::Post(std::move(work)); }

void KScheduler::RunOnEngineScheduler(std::function<void()> action) {
  if (!action) return;
  if (Engine::MainThread::IsMainThread()) {
    action();
  } else {
    Engine::MainThread::Post(std::move(action));
  }
}

namespace {
// A delayed wait needs the scheduler, whose lists are main-thread only: from another thread the
// scheduling itself is posted to the main thread first.
void ScheduleDelayed(float delay, std::function<void()> resume) {
  auto schedule = [delay, resume = std::move(resume)]() mutable {
    if (KScheduler* s = KScheduler::Instance()) {
      s->Schedule(delay, std::move(resume));
    } else {
      KLogger::WriteError("[Error] WaitForMainThread: no scheduler to wait on.");
    }
  };
  if (Engine::MainThread::IsMainThread()) schedule();
  else Engine::MainThread::Post(std::move(schedule));
}
}  // namespace

void KMainThreadAwaiter::OnCompleted(std::function<void()> continuation) {
  _continuation = std::move(continuation);
  auto resume = [this] {
    _done = true;
    if (_continuation) _continuation();
  };
  if (Input.Delay <= 0) KScheduler::RunOnEngineScheduler(resume);
  else ScheduleDelayed(Input.Delay, resume);
}

bool KMainThreadAwaiter::await_suspend(std::coroutine_handle<> handle) {
  if (Input.Delay <= 0) {
    if (Engine::MainThread::IsMainThread()) {
      _done = true;
      return false;  // continue at once, inside the awaiting call
    }
    // Once posted, the coroutine may resume on the main thread before this call returns, so
    // nothing after the post may touch the awaiter.
    Engine::MainThread::Post([this, handle] {
      _done = true;
      handle.resume();
    });
    return true;
  }
  ScheduleDelayed(Input.Delay, [this, handle] {
    _done = true;
    handle.resume();
  });
  return true;
}

}  // namespace Kavo
