#pragma once
// UI_Timer: the quiz's two-minute countdown. It shows the remaining time as "mm:ss" in its label
// and raises "QuizTimeOut" once when the time runs out. The quiz scene starts and stops it; the
// pause popup stops and resumes it through "PauseTimer".
#include <string>

#include "engine/core/ref.h"
#include "engine/ui/text.h"
#include "framework/core/k_object.h"

namespace Kavo::Mossbrick {

class UI_Timer : public KObject {
 public:
  Engine::Ref<Engine::Text> _text_time;

  // Counts down from `time` seconds.
  void StartTimer(float time);
  // Stops the countdown and shows "00:00".
  void StopTimer();
  // Pauses a running countdown or resumes a paused one. Only a countdown between StartTimer and
  // StopTimer (or running out) pauses: one that has ended stays stopped, so it cannot raise
  // "QuizTimeOut" a second time.
  void TogglePause();

  bool IsStop() const { return _is_stop; }
  float RemainTime() const { return _time; }

  // "mm:ss" of the whole seconds in `seconds` (truncated towards zero; anything below one second
  // shows "00:00").
  static std::string FormatTime(float seconds);

  BOOST_DESCRIBE_CLASS(UI_Timer, (KObject), (_text_time, StartTimer, StopTimer), (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  void ShowTime(float seconds);

  std::string _builder;
  float _time = 0;
  bool _is_stop = true;
  // Between StartTimer and the end of that countdown.
  bool _counting = false;
};

}  // namespace Kavo::Mossbrick
