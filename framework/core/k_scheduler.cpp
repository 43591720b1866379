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

KScheduledEvent::KScheduledEvent(KScheduler* parent, float delay) : _scheduler(parent), _duration(delay) {}

void KScheduledEvent::Activate(bool pause) {
  if (pause == _pause) return;
  _pause = pause;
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
  _inActiveList = true;
  s->_active_events.push_back(std::move(self));
}

void KScheduledEvent::Play() {
  _repeat = false;
  Activate(false);
}

void KScheduledEvent::Repeat() {
  _repeat = true;
  Activate(false);
}

void KScheduledEvent::Pause() { Activate(true); }
void KScheduledEvent::Resume() { Activate(false); }

void KScheduledEvent::Stop() {
  Activate(true);
  _currentTime = 0;
}

void KScheduledEvent::Finish() {
  Activate(true);
  _currentTime = 0;
  _deltaTime = 0;
  Fire();
}

void KScheduledEvent::Reset() { Reset(_duration); }

void KScheduledEvent::Reset(float length) {
  _repeat = false;
  _currentTime = 0;
  _deltaTime = 0;
  _pause = true;
  _timeScale = 1;
  _duration = length;
}

void KScheduledEvent::StepDue() {
  if (!_repeat) {
    if (_currentTime < _duration) return;
    Activate(true);
    _currentTime = 0;
    _deltaTime = 0;
    Fire();
    return;
  }
  if (_duration > 0) {
    // The loop re-reads the time and the period after each call. It also stops when a callback
    // makes the period non-positive, and when the period is too small to change the accumulated
    // time in 32-bit floats; either would otherwise never end.
    while (_duration > 0 && _currentTime >= _duration) {
      const float before = _currentTime;
      _currentTime -= _duration;
      const bool stuck = !(_currentTime < before);
      Fire();
      if (stuck) {
        _currentTime = 0;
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

void KScheduler::Advance(float deltaTime) {
  _delta_time = deltaTime;
  if (!_remove_events.empty()) {
    for (const auto& ev : _remove_events) {
      auto it = std::find(_active_events.begin(), _active_events.end(), ev);
      if (it != _active_events.end()) {
        (*it)->_inActiveList = false;
        _active_events.erase(it);
      }
    }
    _remove_events.clear();
  }
  // A callback may destroy the scheduler's own object; the walk stops there.
  const auto life = Life();
  for (size_t i = _active_events.size(); i-- > 0;) {
    KScheduledEvent* ev = _active_events[i].get();  // the list keeps it alive for the walk
    if (ev->_pause) continue;
    ev->Step(_delta_time);
    if (!life->alive) return;
  }
  if (!_removeObjects.empty()) {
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
