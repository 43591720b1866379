/*
 * Drives coroutines as entries in one list of runs. `Start` takes over the coroutine frame and
 * resumes it at once; each `co_await` then stores a wait condition and the innermost suspended
 * coroutine in the run. The two advance passes test those waits and resume from that leaf, and
 * finished runs are erased only after a pass. Stopping a run destroys its frames, or marks it for
 * `ResumeRun` to destroy if its body is executing at that moment.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

namespace Engine {

namespace {
std::vector<std::unique_ptr<RoutineRun>> s_runs;
std::uint64_t s_nextRoutineId = 1;
// Tolerance for comparing accumulated frame times against a deadline.
constexpr double kTimeEpsilon = 1e-5;

// Deadlines get a small tolerance: a 0.5 s wait begun at 2.0 ends at 2.5, and an accumulated time
// of 2.499995 already passes. A next-frame wait made in frame 10 holds until the count reaches 11.
// End-of-frame waits report false because `AdvanceEndOfFrame` picks them by kind instead.
bool Satisfied(const RoutineWait& w) {
  switch (w.kind) {
    case WaitKind::None: return true;
    case WaitKind::NextFrame: return Time::FrameCount() > w.frame;
    case WaitKind::Seconds: return Time::TimeSinceStart() + kTimeEpsilon >= w.until;
    case WaitKind::RealSeconds: return Time::UnscaledTime() + kTimeEpsilon >= w.until;
    case WaitKind::Predicate: return w.predicate();
    case WaitKind::EndOfFrame: return false;
  }
  return true;
}

// Destroying the outermost frame is enough: each awaited child is owned by an awaiter living in
// its parent's frame, so the whole chain goes with it. Destroying the leaf as well would free it
// twice.
void DestroyRun(RoutineRun& run) {
  if (run.top) {
    run.top.destroy();
    run.top = {};
    run.leaf = {};
  }
  run.done = true;
}

void ResumeRun(RoutineRun& run) {
  run.running = true;
  // Cleared before resuming, since the body fills in its next wait during the call.
  run.wait = {};
  auto leaf = run.leaf;
  try {
    leaf.resume();
  } catch (...) {
    // Exceptions are caught by the promises; nothing should arrive here.
  }
  run.running = false;
  // A stop requested from inside the body could not destroy the executing frame, so it is carried
  // out here, once control has come back.
  if (run.stopped || run.done) DestroyRun(run);
}

void Compact() {
  std::erase_if(s_runs, [](const std::unique_ptr<RoutineRun>& r) { return r->done && !r->running; });
}
}  // namespace

// A finished child passes control straight to its parent, which rethrows the child's exception
// when its await resumes. A finished top routine has no one to rethrow to, so the exception is
// logged; the frame stays suspended until `ResumeRun` destroys it.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    p.run->leaf = p.continuation;
    return p.continuation;
  }
  RoutineRun* run = p.run;
  if (run) {
    run->done = true;
    if (p.exception) {
      try {
        std::rethrow_exception(p.exception);
      } catch (const std::exception& e) {
        Log::Error("Exception in routine " + run->label + ": " + e.what());
      } catch (...) {
        Log::Error("Exception in routine " + run->label);
      }
    }
  }
  return std::noop_coroutine();
}

namespace {
template <class W>
Routine::WaitAwaiter<W> MakeWait(RoutineRun* run, RoutineWait w, bool ready) {
  return Routine::WaitAwaiter<W>{run, std::move(w), ready};
}
}  // namespace

Routine::WaitAwaiter<NextFrame> Routine::promise_type::await_transform(NextFrame) {
  return MakeWait<NextFrame>(run, {WaitKind::NextFrame, Time::FrameCount(), 0, {}}, false);
}
Routine::WaitAwaiter<EndOfFrame> Routine::promise_type::await_transform(EndOfFrame) {
  return MakeWait<EndOfFrame>(run, {WaitKind::EndOfFrame, 0, 0, {}}, false);
}
Routine::WaitAwaiter<WaitSeconds> Routine::promise_type::await_transform(WaitSeconds w) {
  // A ready wait does not suspend, so a duration of 0 or less carries on within the same resume.
  return MakeWait<WaitSeconds>(run, {WaitKind::Seconds, 0, Time::TimeSinceStart() + w.seconds, {}},
                               w.seconds <= 0);
}
Routine::WaitAwaiter<WaitRealSeconds> Routine::promise_type::await_transform(WaitRealSeconds w) {
  return MakeWait<WaitRealSeconds>(
      run, {WaitKind::RealSeconds, 0, Time::UnscaledTime() + w.seconds, {}}, w.seconds <= 0);
}
Routine::WaitAwaiter<WaitUntil> Routine::promise_type::await_transform(WaitUntil w) {
  // Tested once right away; a condition that already holds costs no frame.
  const bool ready = w.predicate();
  return MakeWait<WaitUntil>(run, {WaitKind::Predicate, 0, 0, std::move(w.predicate)}, ready);
}
Routine::WaitAwaiter<WaitWhile> Routine::promise_type::await_transform(WaitWhile w) {
  const bool ready = !w.predicate();
  auto pred = std::move(w.predicate);
  return MakeWait<WaitWhile>(run, {WaitKind::Predicate, 0, 0, [pred] { return !pred(); }}, ready);
}

RoutineHandle RoutineRunner::Start(Behaviour* owner, Routine routine, std::string label) {
  if (!routine.Valid()) return {};
  // Ownership moves from the `Routine` to the run, so the local object's destructor no longer
  // destroys the frame.
  auto handle = routine.Release();
  auto run = std::make_unique<RoutineRun>();
  run->id = s_nextRoutineId++;
  run->owner = Ref<Behaviour>(owner);
  run->ownerObject = owner && owner->Owner() ? owner->Owner()->Id() : 0;
  run->label = std::move(label);
  run->top = handle;
  run->leaf = handle;
  handle.promise().run = run.get();
  // The body may start further routines and make the list reallocate; the run itself is on the
  // heap, so this pointer stays valid where a reference to the list element would not.
  RoutineRun* raw = run.get();
  s_runs.push_back(std::move(run));
  // Eager start: the body runs now, up to its first real wait.
  ResumeRun(*raw);
  // A routine that ended without a lasting wait yields an empty handle, as there is nothing left
  // to stop.
  if (raw->done) return {};
  return RoutineHandle{raw->id};
}

void RoutineRunner::Stop(RoutineHandle handle) {
  for (auto& r : s_runs) {
    if (r->id == handle.id && !r->done) {
      r->stopped = true;
      if (!r->running) DestroyRun(*r);
    }
  }
}

void RoutineRunner::StopAllOf(const Behaviour* owner) {
  for (auto& r : s_runs) {
    if (!r->done && r->owner.RawUnchecked() == owner) {
      r->stopped = true;
      if (!r->running) DestroyRun(*r);
    }
  }
}

// Matches the object id recorded at start, so it needs neither the owner nor its object to be
// reachable.
void RoutineRunner::StopAllOnObject(ObjectId objectId) {
  for (auto& r : s_runs) {
    if (!r->done && r->ownerObject == objectId) {
      r->stopped = true;
      if (!r->running) DestroyRun(*r);
    }
  }
}

bool RoutineRunner::IsRunning(RoutineHandle handle) {
  for (auto& r : s_runs)
    if (r->id == handle.id) return !r->done && !r->stopped;
  return false;
}

int RoutineRunner::Count() {
  int n = 0;
  for (auto& r : s_runs) n += !r->done && !r->stopped;
  return n;
}

void RoutineRunner::AdvanceUpdatePhase() {
  // The count is fixed up front, so routines started during the pass are appended beyond it and
  // wait for a later one. Erasing is left to `Compact` after the loop, which keeps the indices
  // valid.
  const size_t count = s_runs.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineRun* r = s_runs[i].get();
    if (r->done || r->stopped || r->running) continue;
    if (r->wait.kind == WaitKind::EndOfFrame) continue;
    bool ready = false;
    try {
      ready = Satisfied(r->wait);
    } catch (const std::exception& e) {
      Log::Error("Exception in the wait condition of routine " + r->label + ": " + e.what());
      // A wait condition that throws ends its routine; the body is not resumed to see the
      // exception.
      r->stopped = true;
      DestroyRun(*r);
      continue;
    }
    if (ready) ResumeRun(*r);
  }
  Compact();
}

void RoutineRunner::AdvanceEndOfFrame() {
  const size_t count = s_runs.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineRun* r = s_runs[i].get();
    if (r->done || r->stopped || r->running) continue;
    if (r->wait.kind == WaitKind::EndOfFrame) ResumeRun(*r);
  }
  Compact();
}

void RoutineRunner::Reset() {
  for (auto& r : s_runs) {
    r->stopped = true;
    if (!r->running) DestroyRun(*r);
  }
  s_runs.clear();
}

}  // namespace Engine
