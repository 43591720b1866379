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

// The timing of a scheduled event that a pass reads (the step's delta is kept apart, so that an
// active event takes 32 bytes of the scheduler's array).
struct KScheduledTiming {
  float duration = 0;
  float currentTime = 0;
  float timeScale = 1;
  bool pause = true;
  bool repeat = false;
};

// A timed request of the scheduler. Always owned through std::shared_ptr (the scheduler keeps
// the active ones; a caller keeps the handle Schedule returned). Created paused.
//
// While an event is in the scheduler's active list its timing lives in the scheduler's own array,
// side by side with the other active events' in the order the pass walks them, together with
// what calling the callback needs. A pass over many events then reads the event objects only for
// the rare steps and for callbacks it cannot call directly (those with arguments, or given as a
// std::function); out of the list the event keeps its timing itself.
class KScheduledEvent : public IPlayable, public std::enable_shared_from_this<KScheduledEvent> {
 public:
  KScheduledEvent(KScheduler* parent, float delay);
  ~KScheduledEvent() override = default;
  // Events live behind shared pointers and point into themselves (see _plainAction).
  KScheduledEvent(const KScheduledEvent&) = delete;
  KScheduledEvent& operator=(const KScheduledEvent&) = delete;

  bool IsPlay() const { return !T().pause; }
  bool IsPause() const { return T().pause; }
  bool IsRepeat() const { return T().repeat; }
  float Duration() const { return T().duration; }
  void SetDuration(float duration) { T().duration = duration; }
  float CurrentTime() const { return T().currentTime; }
  // 0 while paused.
  float RemainingTime() const { return T().pause ? 0.0f : T().duration - T().currentTime; }
  float DeltaTime() const { return D(); }
  float TimeScale() const { return T().timeScale; }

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
  void ResetTime() { T().currentTime = 0; }
  void SetTime(float time) {
    KScheduledTiming& t = T();
    t.currentTime = time < t.duration ? time : t.duration;
  }
  void SetPlaySpeed(float speed) { T().timeScale = speed; }

  // Advances the event by one pass of `add_time` seconds (the scheduler's pass does the same
  // on its own array).
  void Update(float add_time) {
    if (T().pause) return;
    Step(add_time);
  }
  virtual void Execute() = 0;

  // What one pass does with an event's timing before any callback: nothing more (not due), one
  // call of a repeating event that is due exactly once, or the general step (StepDue).
  enum class StepKind { NotDue, FireOnce, General };
  static StepKind BeginStep(KScheduledTiming& t, float& delta, float add_time) {
    delta = t.timeScale * add_time;
    const float time = t.currentTime + delta;
    t.currentTime = time;
    const float duration = t.duration;
    if (time < duration && (duration > 0 || !t.repeat)) return StepKind::NotDue;
    if (t.repeat && duration > 0) {
      // rest < duration <= time: the period still changes the accumulated time.
      const float rest = time - duration;
      if (rest < duration) {
        t.currentTime = rest;
        return StepKind::FireOnce;
      }
    }
    return StepKind::General;
  }
  // After a FireOnce call: the callback may have changed the time or the period, in which case
  // the step goes on as the general loop does.
  static bool DueAgain(const KScheduledTiming& t) { return t.currentTime >= t.duration && t.duration > 0; }

 protected:
  // The shared step behind Play, Resume, Repeat, Pause, Stop and Finish.
  void Activate(bool pause);
  // One pass of a playing event, as the scheduler's pass steps it.
  void Step(float add_time) {
    switch (BeginStep(T(), D(), add_time)) {
      case StepKind::NotDue:
        return;
      case StepKind::FireOnce:
        Fire();
        if (DueAgain(T())) StepDue();
        return;
      case StepKind::General:
        StepDue();
        return;
    }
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
  // How the scheduler's pass calls the callback: `_call(_callTarget)`. By default it fires the
  // event; Schedule and Repeat point it straight at a callable they know the type of.
  using CallFn = void (*)(void*);
  static void CallEvent(void* ev) { static_cast<KScheduledEvent*>(ev)->Fire(); }
  static void CallPlain(void* fn) {
    const auto& f = *static_cast<const std::function<void()>*>(fn);
    if (f) f();
  }
  template <class F>
  static void CallFunctor(void* f) {
    std::invoke(*static_cast<F*>(f));
  }

  // The timing, wherever it lives now.
  KScheduledTiming& T();
  const KScheduledTiming& T() const;
  float& D();
  float D() const;

  Engine::Ref<KScheduler> _scheduler;
  // Set by events whose callback takes no arguments: their own callback.
  const std::function<void()>* _plainAction = nullptr;
  CallFn _call = &CallEvent;
  void* _callTarget = this;

 private:
  friend class KScheduler;
  KScheduledTiming _timing;
  float _deltaTime = 0;
  // The event's place in the scheduler's array while it is in the active list, else -1.
  std::ptrdiff_t _slot = -1;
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
    if constexpr (sizeof...(A) == 0) UsePlainAction();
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

 private:
  friend class KScheduler;
  void UsePlainAction() {
    _plainAction = &Action;
    _call = &CallPlain;
    _callTarget = const_cast<ActionType*>(&Action);
  }
  // The pass calls a callback of type F (what Schedule or Repeat was given) without going
  // through the std::function, as the std::function itself would call it.
  template <class F>
  void CallDirectly() {
    if constexpr (sizeof...(A) == 0 && !std::is_same_v<F, ActionType>) {
      if (const F* f = Action.template target<F>()) {
        _call = &CallFunctor<F>;
        _callTarget = const_cast<F*>(f);
      }
    }
  }
};

class KScheduler : public Engine::Behaviour {
 public:
  using EventPtr = std::shared_ptr<KScheduledEvent>;

  KScheduler() = default;
  ~KScheduler() override;

  // The single scheduler, found or created on first use (on the main thread).
  static KScheduler* Instance();

  // A one-shot after `delay` seconds, already playing. A delay of 0 or less fires on the first
  // pass that advances it.
  template <class F, class... A>
  EventPtr Schedule(float delay, F&& callback, A&&... args) {
    auto ev = Make(delay, std::forward<F>(callback), std::forward<A>(args)...);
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
    auto ev = Make(delay, std::forward<F>(callback), std::forward<A>(args)...);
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
  template <class F, class... A>
  std::shared_ptr<KScheduledEventInst<std::decay_t<A>...>> Make(float delay, F&& callback, A&&... args) {
    using Inst = KScheduledEventInst<std::decay_t<A>...>;
    auto ev = std::make_shared<Inst>(this, delay, typename Inst::ActionType(std::forward<F>(callback)),
                                     std::forward<A>(args)...);
    ev->template CallDirectly<std::decay_t<F>>();
    return ev;
  }

  // An active event as the pass sees it: its timing and how to call its callback. Kept in the
  // same order as _active_events.
  struct Slot {
    KScheduledEvent::CallFn call;
    void* target;  // null once the event has left the list (until the list is compacted)
    KScheduledTiming timing;
  };
  static_assert(sizeof(Slot) == 32);
  void AddActive(EventPtr ev);
  // Takes the queued removals out of both lists.
  void RemoveQueued();

  std::vector<EventPtr> _active_events;
  std::vector<Slot> _slots;
  std::vector<float> _deltas;  // the last step's delta of each slot's event
  std::vector<EventPtr> _remove_events;
  std::vector<KHandler<>> _updateObjects;
  std::vector<KHandler<>> _removeObjects;
  float _delta_time = 0;
  int _walking = 0;  // passes under way (more than one when a callback runs a pass)

  static Engine::Ref<KScheduler> s_instance;
  static std::mutex s_syncobj;
};

template <class... A>
KScheduledEventInst<A...>::KScheduledEventInst(float delay, ActionType action, A... args)
    : KScheduledEvent(KScheduler::Instance(), delay), Action(std::move(action)), Args(std::move(args)...) {
  if constexpr (sizeof...(A) == 0) UsePlainAction();
}

template <class... A>
KScheduledEventInst<A...>::KScheduledEventInst()
  requires(sizeof...(A) == 0)
    : KScheduledEvent(KScheduler::Instance(), 0.0f) {
  UsePlainAction();
}

inline KScheduledTiming& KScheduledEvent::T() {
  return _slot < 0 ? _timing : _scheduler.RawUnchecked()->_slots[static_cast<size_t>(_slot)].timing;
}
inline const KScheduledTiming& KScheduledEvent::T() const {
  return _slot < 0 ? _timing : _scheduler.RawUnchecked()->_slots[static_cast<size_t>(_slot)].timing;
}
inline float& KScheduledEvent::D() {
  return _slot < 0 ? _deltaTime : _scheduler.RawUnchecked()->_deltas[static_cast<size_t>(_slot)];
}
inline float KScheduledEvent::D() const {
  return _slot < 0 ? _deltaTime : _scheduler.RawUnchecked()->_deltas[static_cast<size_t>(_slot)];
}

}  // namespace Kavo
