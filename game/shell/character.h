#pragma once
// Character: the walking character of the lobby. Given a target it turns and walks there at two
// units a second, one step a frame, switching its animation between walking and idle.
#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class Character : public Engine::Behaviour {
 public:
  static constexpr float kWalkSpeed = 2.0f;
  static constexpr const char* kWalkTrigger = "Walk";
  static constexpr const char* kIdleTrigger = "Idle";
  static constexpr const char* kWalkState = "Pomu_A_Walk";

  Engine::Ref<Engine::Animator> animator;
  Engine::Vec3 targetPos{0};
  Engine::RoutineHandle walkHandle;
  // Radians per second.
  float rotateSpeed = 10.0f;

  // Starts a walk to `pos`, replacing a walk in progress; nothing when already there.
  void SetTargetPos(const Engine::Vec3& pos);
  bool IsWalking() const;

  // `from` turned towards `to` by at most `maxRadians`, its length unchanged.
  static Engine::Vec3 RotateTowards(const Engine::Vec3& from, const Engine::Vec3& to, float maxRadians);

  BOOST_DESCRIBE_CLASS(Character, (Engine::Behaviour), (animator, targetPos, rotateSpeed, SetTargetPos), (), ())

 protected:
  void OnDisable() override;

 private:
  Engine::Routine Walk();
};

}  // namespace Kavo::Mossbrick
