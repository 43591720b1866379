#include "framework/core/k_scheduler.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "framework/core/k_logger.h"

namespace Kavo {

Engine::Ref<KScheduler> KScheduler::s_instance;
std::mutex KScheduler::s_syncobj;

// ---- KScheduledEvent --------------------------------------------------------------------------

KScheduledEvent::KScheduledEvent(KScheduler* parent, float delay) : _scheduler(parent) { _timing.duration = delay; }

void KScheduledEvent::Activate(bool pause) {
  if (pause == T().pause) return;
  T().pause = pause;
  KScheduler* s = _scheduler.Get();
  if (!s) return;
  auto self = weak_from_this().lock();
  if (!self) {
    KLogger::WriteError("[Error] KScheduledEvent: an event must be owned by a std::shared_ptr to be scheduled.");
    return;
  }
  if (pause) {
    s->_remove_events.push_back(std::move(self));
    return;
  }
  std::erase(s->_remove_events, self);
  if (_inActiveList) return;
  s->AddActive(std::move(self));
}

void KScheduledEvent::Play() {
  T().repeat = false;
  Activate(false);
}

void KScheduledEvent::Repeat() {
  T().repeat = true;
  Activate(false);
}

void KScheduledEvent::Pause() { Activate(true); }
void KScheduledEvent::Resume() { Activate(false); }

void KScheduledEvent::Stop() {
  Activate(true);
  T().currentTime = 0;
}

void KScheduledEvent::Finish() {
  Activate(true);
  T().currentTime = 0;
  D() = 0;
  Fire();
}

void KScheduledEvent::Reset() { Reset(T().duration); }

void KScheduledEvent::Reset(float length) {
  KScheduledTiming& t = T();
  t.repeat = false;
  t.currentTime = 0;
  D() = 0;
  t.pause = true;
  t.timeScale = 1;
  t.duration = length;
}

// The timing is looked up again after every callback: a callback that schedules an event may
// move the scheduler's array.
void KScheduledEvent::StepDue() {
  if (!T().repeat) {
    if (T().currentTime < T().duration) return;
    Activate(true);
    T().currentTime = 0;
    D() = 0;
    Fire();
    return;
  }
  if (T().duration > 0) {
    // The loop re-reads the time and the period after each call. It also stops when a callback
    // makes the period non-positive, and when the period is too small to change the accumulated
    // time in 32-bit floats; either would otherwise never end.
    while (T().duration > 0 && T().currentTime >= T().duration) {
      KScheduledTiming& t = T();
      const float before = t.currentTime;
      t.currentTime -= t.duration;
      const bool stuck = !(t.currentTime < before);
      Fire();
      if (stuck) {
        T().currentTime = 0;
        break;
      }
    }
  } else {
    Fire();
  }
}

// ---- KScheduler -------------------------------------------------------------------------------

KScheduler* KScheduler::Instance() {
  std::lock_guard lock(s_syncobj);
  KScheduler* s = s_instance.Get();
  if (s && !s->IsDestroyed()) return s;
  if (!Engine::MainThread::IsMainThread()) {
    // Creating the scheduler builds a scene object, which only the main thread may do.
    Engine::Log::Error("KScheduler.Instance: the scheduler must be created on the main thread first.");
    return nullptr;
  }
  s = Engine::World::FindObjectOfType<KScheduler>();
  if (!s) {
    Engine::SceneObject* o = Engine::World::CreateObject("KScheduler");
    s = o->AddComponent<KScheduler>();
  }
  Engine::World::DontDestroyOnLoad(s->Owner());
  s_instance = s;
  return s;
}

void KScheduler::Cancel(EventPtr& scheduledEvent) {
  if (scheduledEvent) {
    if (KScheduler* s = Instance()) {
      if (scheduledEvent->_inActiveList) s->_remove_events.push_back(scheduledEvent);
    }
  }
  scheduledEvent.reset();
}

void KScheduler::WarnZeroRepeat() { KLogger::WriteWarning("[Warning] Repeat Delay is Zero. Function Call Just Once."); }

void KScheduler::Update() { Advance(Engine::Time::DeltaTime()); }

void KScheduler::AddActive(EventPtr ev) {
  ev->_inActiveList = true;
  ev->_slot = static_cast<std::ptrdiff_t>(_slots.size());
  _slots.push_back({ev->_call, ev->_callTarget, ev->_timing});
  _deltas.push_back(ev->_deltaTime);
  _active_events.push_back(std::move(ev));
}

void KScheduler::RemoveQueued() {
  bool removed = false;
  for (const auto& ev : _remove_events) {
    // Queued twice, or never in the list: nothing to take out.
    if (!ev->_inActiveList || ev->_scheduler.RawUnchecked() != this) continue;
    Slot& slot = _slots[static_cast<size_t>(ev->_slot)];
    ev->_timing = slot.timing;
    ev->_deltaTime = _deltas[static_cast<size_t>(ev->_slot)];
    ev->_slot = -1;
    ev->_inActiveList = false;
    slot.target = nullptr;
    removed = true;
  }
  _remove_events.clear();
  if (!removed) return;
  // One compaction keeps the order of the rest (the order events fire in).
  size_t kept = 0;
  for (size_t i = 0; i < _slots.size(); ++i) {
    if (!_slots[i].target) continue;
    if (kept != i) {
      _slots[kept] = _slots[i];
      _deltas[kept] = _deltas[i];
      _active_events[kept] = std::move(_active_events[i]);
      _active_events[kept]->_slot = static_cast<std::ptrdiff_t>(kept);
    }
    ++kept;
  }
  _slots.resize(kept);
  _deltas.resize(kept);
  _active_events.resize(kept);
}

KScheduler::~KScheduler() {
  // Events outlive the scheduler in their callers' handles: they take their timing back.
  for (const auto& ev : _active_events) {
    ev->_timing = _slots[static_cast<size_t>(ev->_slot)].timing;
    ev->_deltaTime = _deltas[static_cast<size_t>(ev->_slot)];
    ev->_slot = -1;
    ev->_inActiveList = false;
  }
}

void KScheduler::Advance(float deltaTime) {
  // A pass run from inside a callback leaves the queued removals to the pass it is nested in, so
  // the lists never shrink under a walk, and that pass goes on with its own frame time.
  const bool outermost = _walking == 0;
  const float outerDelta = _delta_time;
  _delta_time = deltaTime;
  if (outermost && !_remove_events.empty()) RemoveQueued();
  // A callback may destroy the scheduler's own object; the walk stops there.
  const auto life = Life();
  struct Walk {
    KScheduler* scheduler;
    const Engine::LifeRecord& life;
    bool nested;
    float outerDelta;
    ~Walk() {
      if (!life.alive) return;
      --scheduler->_walking;
      if (nested) scheduler->_delta_time = outerDelta;
    }
  } walk{this, *life, !outermost, outerDelta};
  ++_walking;
  // Callbacks only append to the array, so an index stays valid, but a reference into it does
  // not survive a callback.
  for (size_t i = _slots.size(); i-- > 0;) {
    Slot& slot = _slots[i];
    if (slot.timing.pause) continue;
    switch (KScheduledEvent::BeginStep(slot.timing, _deltas[i], deltaTime)) {
      case KScheduledEvent::StepKind::NotDue:
        continue;
      case KScheduledEvent::StepKind::FireOnce:
        slot.call(slot.target);
        if (!life->alive) return;
        if (!KScheduledEvent::DueAgain(_slots[i].timing)) continue;
        break;
      case KScheduledEvent::StepKind::General:
        break;
    }
    // The list keeps the event alive for the rest of its step.
    const EventPtr ev = _active_events[i];
    ev->StepDue();
    if (!life->alive) return;
  }
  if (outermost && !_removeObjects.empty()) {
    for (const auto& cb : _removeObjects) {
      auto it = std::find(_updateObjects.begin(), _updateObjects.end(), cb);
      if (it != _updateObjects.end()) _updateObjects.erase(it);
    }
    _removeObjects.clear();
  }
  for (size_t i = _updateObjects.size(); i-- > 0;) {
    const KHandler<> cb = _updateObjects[i];  // a copy: the callback may add updatables
    cb();
    if (!life->alive) return;
  }
}

void KScheduler::ResetClassState() {
  std::lock_guard lock(s_syncobj);
  s_instance.Reset();
}

}  // namespace Kavo
