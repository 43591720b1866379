#pragma once
// MbMainActor: a display model the child spins with a finger drag that starts on a collider.
#include "engine/math/math.h"
#include "game/shell/mb_base_object.h"

namespace Kavo::Mossbrick {

class MbMainActor : public MbBaseObject {
 public:
  // Degrees of turn per pixel of horizontal pointer movement.
  float RotSpeed = 100.0f;

  void ResetRotation();
  bool Selected() const { return _selected; }

  BOOST_DESCRIBE_CLASS(MbMainActor, (MbBaseObject), (RotSpeed, ResetRotation), (), ())

 protected:
  void Update() override;

 private:
  bool _selected = false;
  Engine::Vec3 _lastTouchPosition{0};
};

}  // namespace Kavo::Mossbrick
