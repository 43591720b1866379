#pragma once
// Tweens: values animated over time by the frame loop (frame step 6). A `Tween` is a cheap
// shared handle; the tween runs whether or not a handle is kept, and stops quietly when its
// target object is destroyed. Routines and tasks can wait for one with `co_await`.
#include <coroutine>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween_core.h"

namespace Engine {

class Sequence;

class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : _core(std::move(core)) {}

  // Generic tweens over a getter and a setter; the start value is read when the tween starts
  // (after its delay).
  static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
  static Tween To(std::function<Vec2()> getter, std::function<void(const Vec2&)> setter, Vec2 end, float duration);
  static Tween To(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, Vec3 end, float duration);
  static Tween To(std::function<Vec4()> getter, std::function<void(const Vec4&)> setter, Vec4 end, float duration);
  static Tween To(std::function<Quat()> getter, std::function<void(const Quat&)> setter, Quat end, float duration);
  // A punch: the value swings around its start towards `punch` and back, `vibrato` times, and
  // ends exactly at the start. `elasticity` (0-1) is how far it swings past the start.
  static Tween Punch(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, Vec3 punch,
                     float duration, int vibrato = 10, float elasticity = 1);
  // A shake: random offsets up to `strength` on each axis, `vibrato` per second, fading out,
  // ending at the start. `randomness` (0-180 degrees) bends each step away from the last.
  static Tween Shake(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, Vec3 strength,
                     float duration, int vibrato = 10, float randomness = 90, bool fadeOut = true);
  // A tween that does nothing for `duration` seconds (a timer to await or to put in sequences).
  static Tween Delay(float duration);
  static Sequence NewSequence();

  bool Valid() const { return static_cast<bool>(_core); }
  explicit operator bool() const { return Valid(); }
  // Running or waiting: made, not killed and not completed.
  bool IsActive() const { return _core && !_core->killed && !(_core->complete && _core->autoKill); }
  bool IsPlaying() const { return IsActive() && _core->playing && !_core->complete; }
  bool IsComplete() const { return _core && _core->complete; }
  // Finished, killed, or empty; what `co_await` waits for.
  bool IsDone() const { return !_core || _core->IsDone(); }
  float Duration(bool includeLoops = true) const;
  float Elapsed() const { return _core ? static_cast<float>(_core->elapsed) : 0; }
  int CompletedLoops() const;

  Tween& SetEase(Ease ease);
  Tween& SetEase(Ease ease, float overshootOrAmplitude, float period = 0);
  Tween& SetDelay(float seconds);
  // loops: -1 = forever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // true: runs on unscaled (real) time, unaffected by the time scale.
  Tween& SetUpdate(bool unscaledTime);
  Tween& SetRelative(bool relative = true);
  // Plays from the given end value to the current one.
  Tween& From(bool relative = false);
  Tween& SetAutoKill(bool autoKill);
  Tween& SetId(std::string id);
  // Ties the tween to an object (a transform's tweens are tied to it already).
  Tween& SetTarget(const Object* target);

  Tween& OnStart(std::function<void()> fn);
  Tween& OnUpdate(std::function<void()> fn);
  // Once, when the last loop finishes (also when completed by Complete() or Kill(true)).
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnStepComplete(std::function<void()> fn);
  Tween& OnKill(std::function<void()> fn);

  void Pause();
  void Play();
  void Restart();
  void Goto(float time, bool andPlay = false);
  void Complete();
  // Stops the tween; with `complete` it first jumps to the end and fires OnComplete.
  void Kill(bool complete = false);

  // Awaiting from a task: resumes on the main thread in the tween phase when done or killed.
  struct Awaiter {
    std::shared_ptr<detail::TweenCore> core;
    bool await_ready() const noexcept { return !core || core->IsDone(); }
    void await_suspend(std::coroutine_handle<> h) const {
      core->Extras().doneWaiters.push_back([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return Awaiter{_core}; }

  const std::shared_ptr<detail::TweenCore>& Core() const { return _core; }

 protected:
  std::shared_ptr<detail::TweenCore> _core;
};

// A timeline of tweens and callbacks: appended ones run one after another, joined ones together
// with the last appended one. A tween put into a sequence is driven by it from then on.
class Sequence : public Tween {
 public:
  Sequence() = default;
  explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}

  Sequence& Append(const Tween& tween);
  Sequence& Join(const Tween& tween);
  Sequence& Insert(float atTime, const Tween& tween);
  Sequence& Prepend(const Tween& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);
};

// The running tweens and the frame-loop service that advances them.
class Tweens {
 public:
  // Kills every tween tied to `target` (or with the id); returns how many.
  static int Kill(const Object* target, bool complete = false);
  static int Kill(const std::string& id, bool complete = false);
  static int KillAll(bool complete = false);
  static int Complete(const Object* target);
  static bool IsTweening(const Object* target);
  // Free-standing tweens that have not finished.
  static int ActiveCount();
  // Advances every tween; the frame loop calls this with the frame's scaled and real deltas.
  static void Update(float deltaTime, float unscaledDeltaTime);
  static void Reset();

  // Internal: makes a new tween known to the runner.
  static void Add(const std::shared_ptr<detail::TweenCore>& core);
};

}  // namespace Engine
