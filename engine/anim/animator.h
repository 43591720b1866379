#pragma once
// Plays an animator controller on its object: the current state's procedural clip each frame,
// transitions on named triggers (a trigger stays set until a transition uses it or it is reset)
// and at clip ends, and clip events that call a named method of the object's components.
#include <memory>
#include <set>
#include <string>

#include "engine/anim/animator_controller.h"
#include "engine/core/component.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // clip lengths since the state began (1.5 = half-way through the 2nd loop)
  float length = 0;
  bool IsName(const std::string& n) const { return name == n; }
};

class Animator : public Behaviour {
 public:
  std::shared_ptr<AnimatorController> runtimeAnimatorController;
  float speed = 1;

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const { return _triggers.count(name) > 0; }
  // Only layer 0 exists; other layers read as empty.
  std::string GetCurrentStateName(int layer = 0) const;
  bool IsInState(const std::string& stateName) const { return GetCurrentStateName(0) == stateName; }
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  // Jumps to a state now (its clip from the start).
  void Play(const std::string& stateName);
  // Advances by `seconds` (the frame loop calls this through Update with the frame time).
  void Advance(float seconds);

  BOOST_DESCRIBE_CLASS(Animator, (), (runtimeAnimatorController, speed, SetTrigger, ResetTrigger, Play), (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void EnsureStarted();
  void Enter(const AnimState* state);
  void ApplyPose(bool remove);
  void FireEvents(float fromTime, float toTime);
  void CallEvent(const ClipEvent& e);
  bool TakeTransition();

  std::shared_ptr<AnimatorController> _bound;  // the controller the state below belongs to
  const AnimState* _state = nullptr;
  float _stateTime = 0;  // seconds since the state began
  std::set<std::string> _triggers;
  // The offsets currently applied, so the next frame can replace them.
  Vec3 _appliedMove{0};
  Quat _appliedTurn{1, 0, 0, 0};
  Vec3 _appliedScale{1};
  bool _poseApplied = false;
};

}  // namespace Engine
