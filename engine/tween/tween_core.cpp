/*
 * Moves a tween through its life: waiting out the delay, starting, writing values, firing
 * callbacks and waking awaiters. Update drives free-standing tweens by time step, while GotoNested
 * places the ones a sequence owns; both go through EnsureStarted, then ApplyAt, which turns
 * elapsed time into an eased value. Completion and killing are separate flags, and setting either
 * one counts as done. User callbacks can kill the tween from inside, so the flags are tested again
 * after they run.
 */
#include "engine/tween/tween_core.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace Engine::detail {

void TweenCore::Fire(const std::function<void()>& fn) {
  if (!fn) return;
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception in a tween callback: ") + e.what());
  } catch (...) {
    Log::Error("Exception in a tween callback");
  }
}

void TweenCore::ReportApplyFailure(const std::exception& ex) {
  Log::Error(std::string("Exception while a tween wrote its value: ") + ex.what());
}

// The flag is set before Startup, so a getter that throws is logged once and not tried again;
// onStart still fires.
void TweenCore::EnsureStarted() {
  if (startedUp) return;
  startedUp = true;
  invDuration = duration > 0 ? 1.0f / duration : 0.0f;
  try {
    Startup();
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception while a tween read its start value: ") + e.what());
  }
  FireExtra(&TweenExtras::onStart);
}

void TweenCore::ApplyAt(double time, bool forward) {
  if (loops == 1 && duration > 0) {
    // The common case, kept to one division: every running tween passes here every frame.
    const float t = time >= duration ? 1.0f : static_cast<float>(time) / duration;
    try {
      Apply(EaseEvaluate(ease, t, overshoot, period), 0, forward);
    } catch (const std::exception& ex) {
      Log::Error(std::string("Exception while a tween wrote its value: ") + ex.what());
    }
    return;
  }
  // Finds the loop and the position in it. With duration 2, three Yoyo loops and time 3.5, the
  // loop is 1 and the position 1.5, so t is 0.75, mirrored to 0.25.
  const double full = FullDuration();
  int loopIndex = 0;
  double pos = 0;
  if (duration <= 0) {
    loopIndex = loops > 0 ? loops - 1 : 0;
    pos = 1;
  } else if (time >= full) {
    loopIndex = loops - 1;
    pos = duration;
  } else {
    loopIndex = static_cast<int>(std::floor(time / duration));
    pos = time - static_cast<double>(loopIndex) * duration;
    // Exactly on a loop boundary the finished loop shows its end, not the next one's start.
    if (pos <= 0 && loopIndex > 0) {
      --loopIndex;
      pos = duration;
    }
  }
  const bool reversed = loopType == LoopType::Yoyo && (loopIndex % 2) == 1;
  float t = duration > 0 ? static_cast<float>(pos / duration) : 1.0f;
  if (reversed) t = 1 - t;
  const float e = EaseEvaluate(ease, t, overshoot, period);
  try {
    Apply(e, loopIndex, forward != reversed);
  } catch (const std::exception& ex) {
    Log::Error(std::string("Exception while a tween wrote its value: ") + ex.what());
  }
}

// The list is moved out first, so a waiter that registers another one while running can't disturb
// the loop, and each waiter runs once.
void TweenCore::NotifyDone() {
  if (!extras) return;
  auto waiters = std::move(extras->doneWaiters);
  extras->doneWaiters.clear();
  for (auto& w : waiters) Fire(w);
}

void TweenCore::FinishAsComplete() {
  if (complete) return;
  complete = true;
  FireExtra(&TweenExtras::onComplete);
  // onComplete may already have killed the tween; testing killed keeps onKill from firing twice.
  if (autoKill && !killed) {
    killed = true;
    FireExtra(&TweenExtras::onKill);
  }
  NotifyDone();
}

void TweenCore::Update(float dt) {
  if (killed || complete || !playing || inSequence) return;
  if (TargetDead()) {
    // The target went away: stop without callbacks, but let awaiters go on.
    killed = true;
    NotifyDone();
    return;
  }
  double step = dt;
  if (!delayDone) {
    delayElapsed += dt;
    if (delayElapsed < delay) return;
    // Time beyond the delay counts towards the run: with a delay of 0.5 and 0.55 waited, the first
    // step is 0.05.
    step = delayElapsed - delay;
    delayDone = true;
  }
  EnsureStarted();
  if (killed) return;
  const double full = FullDuration();
  const double prev = elapsed;
  elapsed = std::min(elapsed + step, full);
  ApplyAt(elapsed, true);
  if (killed) return;
  if (duration > 0 && extras && extras->onStepComplete) {
    const double cap = loops < 0 ? INFINITY : loops;
    // A long frame can finish several loops: with duration 1, going from 0.9 to 2.1 fires
    // onStepComplete twice.
    const int before = static_cast<int>(std::min(std::floor(prev / duration), cap));
    const int after = static_cast<int>(std::min(std::floor(elapsed / duration), cap));
    for (int i = before; i < after && !killed; ++i) FireExtra(&TweenExtras::onStepComplete);
  } else if (duration <= 0 && extras && extras->onStepComplete) {
    FireExtra(&TweenExtras::onStepComplete);
  }
  if (killed) return;
  FireExtra(&TweenExtras::onUpdate);
  if (killed) return;
  if (elapsed >= full) FinishAsComplete();
}

// Completing here leaves killed unset even with autoKill, so the sequence can move back over the
// tween and complete it again. With delay 1, time 2.5 becomes 1.5; a time inside the delay leaves
// an unstarted tween untouched and puts a started one at its start.
void TweenCore::GotoNested(double time, bool forward) {
  if (killed || TargetDead()) return;
  double t = time - delay;
  if (t < 0) {
    if (!startedUp) return;
    t = 0;
  }
  EnsureStarted();
  const double full = loops < 0 ? static_cast<double>(duration) : FullDuration();
  t = std::min(t, full);
  elapsed = t;
  ApplyAt(t, forward);
  FireExtra(&TweenExtras::onUpdate);
  if (t >= full) {
    if (!complete) {
      complete = true;
      FireExtra(&TweenExtras::onComplete);
      NotifyDone();
    }
  } else {
    complete = false;
  }
}

void TweenCore::Complete() {
  if (killed || complete) return;
  delayDone = true;
  EnsureStarted();
  if (killed) return;
  // An endless tween is taken to the end of its first loop, since its full duration is infinite.
  const double full = loops < 0 ? static_cast<double>(duration) : FullDuration();
  elapsed = full;
  ApplyAt(full, true);
  if (loops < 0) {
    // A tween that loops forever has no end of its own; completing it ends it where it is.
    complete = true;
    FireExtra(&TweenExtras::onComplete);
    killed = true;
    FireExtra(&TweenExtras::onKill);
    NotifyDone();
    return;
  }
  FinishAsComplete();
}

void TweenCore::Kill(bool completeFirst) {
  if (killed) return;
  if (completeFirst && !complete) Complete();
  if (killed) return;
  killed = true;
  FireExtra(&TweenExtras::onKill);
  NotifyDone();
}

// A killed tween can't restart, which includes one that completed with autoKill on. startedUp is
// kept, so the start value isn't read again and onStart doesn't repeat; the start value is written
// at once, before any delay.
void TweenCore::Restart() {
  if (killed) return;
  OnRestart();
  elapsed = 0;
  delayElapsed = 0;
  delayDone = delay <= 0;
  complete = false;
  playing = true;
  if (startedUp) ApplyAt(0, false);
}

void TweenCore::Goto(double time) {
  if (killed) return;
  delayDone = true;
  EnsureStarted();
  const double full = FullDuration();
  elapsed = std::clamp(time, 0.0, full);
  ApplyAt(elapsed, true);
  if (elapsed >= full) FinishAsComplete();
}

}  // namespace Engine::detail
