#pragma once
// The machinery behind every tween: timing (delay, duration, loops, ease), callbacks and the
// value tween over a getter and a setter. Code outside the tween module uses the `Tween` and
// `Sequence` handles of tween.h instead.
#include <cmath>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/tween/ease.h"

namespace Engine {

enum class LoopType { Restart, Yoyo, Incremental };

namespace detail {

// Callbacks and other rarely used parts live apart from the timing fields, so the per-frame pass
// over many running tweens touches as little memory as it can.
struct TweenExtras {
  std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
  // Resumed awaiters and other observers of "finished or killed".
  std::vector<std::function<void()>> doneWaiters;
  std::string id;
};

class TweenCore {
 public:
  virtual ~TweenCore() = default;

  // State, read every frame.
  bool killed = false;
  bool complete = false;
  bool playing = true;
  bool startedUp = false;
  bool inSequence = false;
  bool delayDone = false;
  bool unscaled = false;
  bool relative = false;
  bool from = false;
  bool autoKill = true;
  // A ValueTween<float, float> made by Tween::To: the runner steps it without a virtual call.
  bool plainFloat = false;
  Ease ease = kDefaultEase;
  int loops = 1;  // -1 loops forever
  LoopType loopType = LoopType::Restart;
  float duration = 0;
  float delay = 0;
  float overshoot = 1.70158f;
  float period = 0;
  float invDuration = 0;  // set when the tween starts; saves a division per frame
  double delayElapsed = 0;
  double elapsed = 0;  // time since the delay ended, over all loops
  // The object whose destruction stops the tween quietly (no completion callback).
  std::shared_ptr<LifeRecord> target;
  std::unique_ptr<TweenExtras> extras;

  TweenExtras& Extras() {
    if (!extras) extras = std::make_unique<TweenExtras>();
    return *extras;
  }
  const std::string& Id() const {
    static const std::string none;
    return extras ? extras->id : none;
  }

  bool IsDone() const { return killed || complete; }
  bool TargetDead() const { return target && !target->alive; }
  double FullDuration() const { return loops < 0 ? INFINITY : static_cast<double>(duration) * loops; }

  // Advances a free-standing tween by dt seconds.
  void Update(float dt);
  // The runner's per-frame entry: value tweens take a short path through the middle of a
  // plain single-loop run and leave every other moment to Update.
  virtual void Advance(float dt) { Update(dt); }
  bool InPlainRun(float dt) const {
    // The flags are combined without branches: the runner asks this of every tween each frame.
    const bool running = startedUp & delayDone & playing & !complete & !killed & (loops == 1);
    return running && duration > 0 && elapsed + dt < duration && !(target && !target->alive);
  }
  // Places a tween nested in a sequence at `time` of its own timeline (delay included).
  void GotoNested(double time, bool forward);
  // Jumps to the end: final values, OnComplete, done.
  void Complete();
  void Kill(bool completeFirst);
  void Restart();
  // Places a free-standing tween at `time` (delay excluded) without firing callbacks.
  void Goto(double time);

  static void Fire(const std::function<void()>& fn);
  static void ReportApplyFailure(const std::exception& ex);
  void FireExtra(std::function<void()> TweenExtras::*which) {
    // A copy: the callback may replace itself (or the tween's other callbacks) while it runs.
    if (extras && extras.get()->*which) {
      const std::function<void()> fn = extras.get()->*which;
      Fire(fn);
    }
  }

 protected:
  // Reads the start values from the target (the first time the tween plays, after its delay).
  virtual void Startup() {}
  // Writes the value for eased progress `e` in loop `loopIndex` (for incremental loops).
  virtual void Apply(float e, int loopIndex, bool forward) = 0;
  // Nested timelines reset their children before a restart.
  virtual void OnRestart() {}
  void ApplyAt(double time, bool forward);
  void FinishAsComplete();
  void NotifyDone();
  void EnsureStarted();
};

template <class T>
T TweenLerp(const T& a, const T& b, float e) {
  return a + (b - a) * e;
}
template <>
inline Quat TweenLerp<Quat>(const Quat& a, const Quat& b, float e) {
  return glm::normalize(glm::slerp(a, b, e));
}
template <class T>
T TweenAdd(const T& a, const T& b) {
  return a + b;
}
template <>
inline Quat TweenAdd<Quat>(const Quat& a, const Quat& b) {
  return b * a;
}
template <class T>
T TweenChange(const T& start, const T& end) {
  return end - start;
}
template <>
inline Quat TweenChange<Quat>(const Quat& start, const Quat& end) {
  return end * glm::inverse(start);
}

// A tween of a value read and written through a getter and a setter (floats are passed by value,
// so a float setter is called without an adapter in between).
template <class T, class Arg = const T&>
class ValueTween : public TweenCore {
 public:
  std::function<T()> getter;
  std::function<void(Arg)> setter;
  T start{};
  T end{};

 protected:
  void Startup() override {
    const T current = getter();
    if (from) {
      start = relative ? TweenAdd(current, end) : end;
      end = current;
      setter(start);
    } else {
      start = current;
      if (relative) end = TweenAdd(current, end);
    }
  }
  void Advance(float dt) override {
    if (InPlainRun(dt)) StepPlain(dt);
    else Update(dt);
  }

 public:
  // One step inside the plain stretch of the run (InPlainRun(dt) holds): the runner calls it in
  // its own loop for float tweens, so it is always inlined.
  [[gnu::always_inline]] void StepPlain(float dt) {
    elapsed += dt;
    const float t = static_cast<float>(elapsed) * invDuration;
    // Out-quad is every tween's default; evaluated here it saves a call per tween and frame
    // (the same arithmetic as EaseEvaluate, so the same values).
    const float e = ease == Ease::OutQuad ? -t * (t - 2) : EaseEvaluate(ease, t, overshoot, period);
    try {
      setter(TweenLerp(start, end, e));
    } catch (const std::exception& ex) {
      ReportApplyFailure(ex);
    }
    if (extras) FireExtra(&TweenExtras::onUpdate);
  }

 protected:
  void Apply(float e, int loopIndex, bool) override {
    if (loopType == LoopType::Incremental && loopIndex > 0) {
      T s = start, t = end;
      const T change = TweenChange(start, end);
      for (int i = 0; i < loopIndex; ++i) {
        s = TweenAdd(s, change);
        t = TweenAdd(t, change);
      }
      setter(TweenLerp(s, t, e));
      return;
    }
    setter(TweenLerp(start, end, e));
  }
};

}  // namespace detail
}  // namespace Engine
