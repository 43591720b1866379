#pragma once
// KScheduler: the framework's one per-frame pass. It runs timed callbacks on the main thread —
// once after a delay (Schedule) or at an interval (Repeat), each a pausable KScheduledEvent —
// and plain per-frame callbacks (AddUpdatable). It is a component on a persistent scene object
// named "KScheduler", created on first use, and advanced by the engine's Update phase.
// Events due in the same pass fire most recently activated first; removals wait for the start of
// the next pass, so the active list never shrinks under a walk.
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "framework/core/k_handler.h"
#include "framework/core/k_main_thread.h"

namespace Kavo {

// Play/pause/resume/stop/finish, shared by scheduled events, timers and sound sources.
class IPlayable {
 public:
  virtual ~IPlayable() = default;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual void Finish() = 0;
};

class KScheduler;

// A timed request of the scheduler. Always owned through std::shared_ptr (the scheduler keeps
// the active ones; a caller keeps the handle Schedule returned). Created paused.
class KScheduledEvent : public IPlayable, public std::enable_shared_from_this<KScheduledEvent> {
 public:
  KScheduledEvent(KScheduler* parent, float delay);
  ~KScheduledEvent() override = default;
  // Events live behind shared pointers and point into themselves (see _plainAction).
  KScheduledEvent(const KScheduledEvent&) = delete;
  KScheduledEvent& operator=(const KScheduledEvent&) = delete;

  bool IsPlay() const { return !_pause; }
  bool IsPause() const { return _pause; }
  bool IsRepeat() const { return _repeat; }
  float Duration() const { return _duration; }
  void SetDuration(float duration) { _duration = duration; }
  float CurrentTime() const { return _currentTime; }
  // 0 while paused.
  float RemainingTime() const { return _pause ? 0.0f : _duration - _currentTime; }
  float DeltaTime() const { return _deltaTime; }
  float TimeScale() const { return _timeScale; }

  void Play() override;
  void Repeat();
  void Pause() override;
  void Resume() override;
  void Stop() override;
  // Pauses, clears the time and runs the callback once, now.
  void Finish() override;
  // Back to a paused one-shot with play speed 1; the scheduler's lists are not touched.
  void Reset();
  void Reset(float length);
  void ResetTime() { _currentTime = 0; }
  void SetTime(float time) { _currentTime = time < _duration ? time : _duration; }
  void SetPlaySpeed(float speed) { _timeScale = speed; }

  // Advances the event by one pass of `add_time` seconds (called by the scheduler).
  void Update(float add_time) {
    if (_pause) return;
    Step(add_time);
  }
  virtual void Execute() = 0;

 protected:
  // The shared step behind Play, Resume, Repeat, Pause, Stop and Finish.
  void Activate(bool pause);
  // One pass of a playing event. The common cases stay inline in the scheduler's walk: not due
  // yet, and a repeating event that is due exactly once; the rest goes to StepDue.
  void Step(float add_time) {
    _deltaTime = _timeScale * add_time;
    const float time = _currentTime + _deltaTime;
    _currentTime = time;
    const float duration = _duration;
    if (time < duration && (duration > 0 || !_repeat)) return;
    if (_repeat && duration > 0) {
      const float rest = time - duration;
      if (rest < duration && rest < time) {
        _currentTime = rest;
        Fire();
        // The callback may have changed the time or the period; go on as the general loop does.
        if (_duration > 0 && _currentTime >= _duration) StepDue();
        return;
      }
    }
    StepDue();
  }
  // The rest of a pass once the accumulated time has been added.
  void StepDue();
  // Runs the callback: a stored callback without arguments is called directly, which spares
  // the pass a second indirect call per event.
  void Fire() {
    if (_plainAction) {
      if (*_plainAction) (*_plainAction)();
    } else {
      Execute();
    }
  }

  // The fields a pass reads sit together and right before the derived callback, and the
  // event stays small: a pass over many events is bound by the memory it touches.
  Engine::Ref<KScheduler> _scheduler;
  float _duration = 0;
  float _currentTime = 0;
  float _deltaTime = 0;
  float _timeScale = 1;
  // Set by events whose callback takes no arguments: their own callback.
  const std::function<void()>* _plainAction = nullptr;
  bool _pause = true;
  bool _repeat = false;

 private:
  friend class KScheduler;
  bool _inActiveList = false;
};

// A scheduled event with a callback of zero to seven stored arguments.
template <class... A>
class KScheduledEventInst : public KScheduledEvent {
  static_assert(sizeof...(A) <= 7, "a scheduled event stores at most seven arguments");

 public:
  using ActionType = std::function<void(A...)>;

  KScheduledEventInst(KScheduler* parent, float delay, ActionType action, A... args)
      : KScheduledEvent(parent, delay), Action(std::move(action)), Args(std::move(args)...) {
    if constexpr (sizeof...(A) == 0) _plainAction = &Action;
  }
  KScheduledEventInst(float delay, ActionType action, A... args);
  KScheduledEventInst()
    requires(sizeof...(A) == 0);

  void Execute() final {
    if (Action) std::apply(Action, Args);
  }
  // Arg<0>() is the first stored argument ("Arg1").
  template <size_t I>
  const auto& Arg() const {
    return std::get<I>(Args);
  }

  const ActionType Action;
  [[no_unique_address]] const std::tuple<A...> Args;
};

class KScheduler : public Engine::Behaviour {
 public:
  using EventPtr = std::shared_ptr<KScheduledEvent>;

  // The single scheduler, found or created on first use (on the main thread).
  static KScheduler* Instance();

  // A one-shot after `delay` seconds, already playing. A delay of 0 or less fires on the first
  // pass that advances it.
  template <class F, class... A>
  EventPtr Schedule(float delay, F&& callback, A&&... args) {
    auto ev = std::make_shared<KScheduledEventInst<std::decay_t<A>...>>(
        this, delay, typename KScheduledEventInst<std::decay_t<A>...>::ActionType(std::forward<F>(callback)),
        std::forward<A>(args)...);
    ev->Play();
    return ev;
  }
  // A repeating event every `delay` seconds; with `delay` <= 0 the callback runs once now, a
  // warning is logged and no event is made.
  template <class F, class... A>
  EventPtr Repeat(float delay, F&& callback, A&&... args) {
    if (delay <= 0) {
      WarnZeroRepeat();
      std::invoke(callback, args...);
      return nullptr;
    }
    auto ev = std::make_shared<KScheduledEventInst<std::decay_t<A>...>>(
        this, delay, typename KScheduledEventInst<std::decay_t<A>...>::ActionType(std::forward<F>(callback)),
        std::forward<A>(args)...);
    ev->Repeat();
    return ev;
  }
  // Queues the event's removal from the active list (its pause flag is kept) and clears the
  // caller's variable.
  static void Cancel(EventPtr& scheduledEvent);

  // Per-frame callbacks, run after the events, last added first. Removal takes effect at the
  // next pass and removes the first equal entry.
  void AddUpdatable(KHandler<> callback) { _updateObjects.push_back(std::move(callback)); }
  void CancelUpdatable(KHandler<> callback) { _removeObjects.push_back(std::move(callback)); }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  void AddUpdatable(C* receiver, M method) {
    AddUpdatable(KHandler<>(receiver, method));
  }
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  void CancelUpdatable(C* receiver, M method) {
    CancelUpdatable(KHandler<>(receiver, method));
  }

  const std::vector<EventPtr>& ActiveEvents() const { return _active_events; }
  const std::vector<EventPtr>& RemoveEvents() const { return _remove_events; }
  // The frame time of the current pass (scaled engine time).
  float DeltaTime() const { return _delta_time; }

  // Main-thread waiting.
  WaitForMainThread WaitMainThread() { return WaitForMainThread(); }
  static WaitForMainThread Wait(float duration) { return WaitForMainThread(duration); }
  void AddMainThreadCommand(std::function<void()> fun) { RunOnEngineScheduler(std::move(fun)); }
  // Runs `action` now when called on the main thread, else posts it to the main thread.
  static void RunOnEngineScheduler(std::function<void()> action);

  // One pass with an explicit frame time (the engine's Update calls it with the scaled delta).
  void Advance(float deltaTime);

  // Forgets the instance (framework reset; the object itself goes with the scenes).
  static void ResetClassState();

 protected:
  void Update() override;

 private:
  friend class KScheduledEvent;
  static void WarnZeroRepeat();

  std::vector<EventPtr> _active_events;
  std::vector<EventPtr> _remove_events;
  std::vector<KHandler<>> _updateObjects;
  std::vector<KHandler<>> _removeObjects;
  float _delta_time = 0;

  static Engine::Ref<KScheduler> s_instance;
  static std::mutex s_syncobj;
};

template <class... A>
KScheduledEventInst<A...>::KScheduledEventInst(float delay, ActionType action, A... args)
    : KScheduledEvent(KScheduler::Instance(), delay), Action(std::move(action)), Args(std::move(args)...) {
  if constexpr (sizeof...(A) == 0) _plainAction = &Action;
}

template <class... A>
KScheduledEventInst<A...>::KScheduledEventInst()
  requires(sizeof...(A) == 0)
    : KScheduledEvent(KScheduler::Instance(), 0.0f) {
  _plainAction = &Action;
}

}  // namespace Kavo
