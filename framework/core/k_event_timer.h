#pragma once
// KEventTimer: a component that raises a targeted event (default "OnEventTimerEnd") on its own
// scene object when its duration has run out. It plays when it becomes active and stops when it
// becomes inactive; the countdown is a one-shot on the scheduler.
#include <string>

#include "engine/core/component.h"
#include "framework/core/k_scheduler.h"

namespace Kavo {

class KEventTimer : public Engine::Behaviour, public IPlayable {
 public:
  float Duration = 1.0f;
  std::string EventName = "OnEventTimerEnd";

  void Play() override;
  void Pause() override;
  void Resume() override;
  // The scheduled callback: stops, then raises EventName on the timer's own scene object.
  void Finish() override;
  void Stop() override;
  bool IsPlay() const { return _scheduledEvent && !_scheduledEvent->IsPause(); }

 protected:
  void OnEnable() override { Play(); }
  void OnDisable() override { Stop(); }

 private:
  KScheduler::EventPtr _scheduledEvent;
};

}  // namespace Kavo
