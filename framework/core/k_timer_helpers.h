#pragma once
// Two small per-frame helpers that their callers advance themselves: TimerHelper ticks true once
// per interval; LerpHelper approaches a target linearly over one unit of accumulated time.
#include <cmath>

namespace Kavo {

class TimerHelper {
 public:
  explicit TimerHelper(float interval) : _interval(interval) {}
  // True when the accumulated time passes the interval (strictly); the remainder carries over.
  bool Update(float dt) {
    _time += dt;
    if (_interval <= 0) {  // no period: every update ticks
      _time = 0;
      return true;
    }
    if (_time > _interval) {
      _time = std::fmod(_time, _interval);
      return true;
    }
    return false;
  }
  float Time() const { return _time; }

 private:
  float _time = 0;
  float _interval;
};

class LerpHelper {
 public:
  void SetTarget(float startValue, float target) {
    _prevValue = startValue;
    _target = target;
    _time = 0;
  }
  float Lerp(float dt) {
    _time += dt;
    _time = _time < 0 ? 0 : (_time > 1 ? 1 : _time);
    Value = _prevValue + (_target - _prevValue) * _time;
    return Value;
  }
  float Value = 0;

 private:
  float _time = 0;
  float _prevValue = 0;
  float _target = 0;
};

}  // namespace Kavo
