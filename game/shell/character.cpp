/*
 * Moves an object to a target position in a routine that runs once a frame, turning it on the way
 * and triggering its walk and idle animations. SetTargetPos stores the target and starts the
 * routine in place of a running one. Walk reads targetPos afresh each frame, snaps onto it when
 * less than a step remains and clears the handle that IsWalking tests. Disabling stops the routine
 * and clears the handle too.
 */
#include "game/shell/character.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(Character, "Kavo.Mossbrick.Character");
MB_METHOD_PARAMS(Character, SetTargetPos, "pos");

namespace {
// Compared with a squared distance, so positions less than 0.00001 units apart count as the same.
constexpr float kSamePositionSqr = 1e-10f;
constexpr float kMinDirection = 1e-5f;

float LengthSqr(const Engine::Vec3& v) { return glm::dot(v, v); }
}  // namespace

Engine::Vec3 Character::RotateTowards(const Engine::Vec3& from, const Engine::Vec3& to, float maxRadians) {
  const float fromLength = glm::length(from);
  const float toLength = glm::length(to);
  if (fromLength < kMinDirection || toLength < kMinDirection) return from;
  const Engine::Vec3 a = from / fromLength;
  const Engine::Vec3 b = to / toLength;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN.
  const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
  // The target direction is within reach of this step, so it is taken exactly, which avoids
  // turning past it. At 10 radians a second and a frame of 0.02 s the limit is 0.2 radians, about
  // 11.5 degrees.
  if (angle <= maxRadians) return b * fromLength;
  Engine::Vec3 axis = glm::cross(a, b);
  // Opposite directions have no single axis between them: turn about the vertical.
  if (LengthSqr(axis) < 1e-12f) axis = Engine::Vec3(0, 1, 0);
  const Engine::Quat turn = glm::angleAxis(maxRadians, glm::normalize(axis));
  return (turn * a) * fromLength;
}

void Character::SetTargetPos(const Engine::Vec3& pos) {
  targetPos = pos;
  // A walk in progress is not stopped here: it picks up the new targetPos on its next frame.
  if (LengthSqr(pos - GetTransform()->Position()) < kSamePositionSqr) return;
  if (walkHandle) StopRoutine(walkHandle);
  walkHandle = {};
  if (Engine::Animator* anim = animator.Get())
    if (anim->GetCurrentStateName(0) != kWalkState) anim->SetTrigger(kWalkTrigger);
  if (!Owner()->ActiveInHierarchy()) return;  // an inactive character cannot walk
  walkHandle = StartRoutine(Walk());
}

bool Character::IsWalking() const { return walkHandle && Engine::RoutineRunner::IsRunning(walkHandle); }

Engine::Routine Character::Walk() {
  Engine::Transform* tm = GetTransform();
  while (true) {
    const float t = Engine::Time::DeltaTime();
    const Engine::Vec3 position = tm->Position();
    const Engine::Vec3 d = targetPos - position;
    const Engine::Vec3 facing = RotateTowards(tm->Forward(), d, rotateSpeed * t);
    // Turn on the floor only: a target above or below must not tip the character over.
    const Engine::Vec3 flat(facing.x, 0.0f, facing.z);
    // A facing that points almost straight up or down leaves no floor direction to look along, so
    // the old rotation stays.
    if (LengthSqr(flat) > kMinDirection * kMinDirection) tm->SetRotation(Engine::Math::LookRotation(flat));
    const float length = glm::length(d);
    const Engine::Vec3 direction = length > kMinDirection ? d / length : Engine::Vec3(0);
    const Engine::Vec3 next = position + direction * (kWalkSpeed * t);
    tm->SetPosition(next);
    const float step = kWalkSpeed * t;
    // Measuring against a whole step also catches an overshoot: in a frame of 0.02 s a step is
    // 0.04 units, so with 0.03 left the move goes 0.01 too far and is then corrected to the
    // target. With a delta time of zero the strict comparison fails and the routine waits for the
    // next frame.
    if (LengthSqr(targetPos - next) < step * step) {
      tm->SetPosition(targetPos);
      if (Engine::Animator* anim = animator.Get()) anim->SetTrigger(kIdleTrigger);
      Engine::Log::Info(fmt::format("Character: arrived at ({:g}, {:g}, {:g})", targetPos.x, targetPos.y, targetPos.z));
      walkHandle = {};
      co_return;
    }
    co_await Engine::NextFrame{};
  }
}

void Character::OnDisable() {
  StopAllRoutines();
  walkHandle = {};
}

}  // namespace Kavo::Mossbrick
