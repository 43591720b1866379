#include "framework/core/k_event_timer.h"

#include "framework/core/k_event_handler.h"

namespace Kavo {

void KEventTimer::Play() {
  if (_scheduledEvent) {
    _scheduledEvent->Reset(Duration);
    _scheduledEvent->Resume();
    return;
  }
  KScheduler* scheduler = KScheduler::Instance();
  if (!scheduler) return;
  // The callback holds a handle, not the component: a timer destroyed meanwhile is not called.
  _scheduledEvent = scheduler->Schedule(Duration, [self = Engine::Ref<KEventTimer>(this)] {
    if (KEventTimer* timer = self.Get()) timer->Finish();
  });
}

void KEventTimer::Pause() {
  if (_scheduledEvent) _scheduledEvent->Pause();
}

void KEventTimer::Resume() {
  if (_scheduledEvent) _scheduledEvent->Resume();
}

void KEventTimer::Stop() {
  if (_scheduledEvent) _scheduledEvent->Stop();
}

void KEventTimer::Finish() {
  Stop();
  if (Owner()) KEventHandler::ExecuteEvent(Owner(), EventName);
}

}  // namespace Kavo
