/*
 * Gives components a common set of operations on their scene object: identity, placement,
 * movement, turning, calls by method name and event clean-up. Name and layer go through the owner,
 * and placement goes through its transform. The movement calls compute a step, ask the arrival
 * tests whether it reaches or passes the target, and then either snap to it or advance. Event
 * names noted by Record are unregistered later, when OnDisable or OnDestroy passes its own mode to
 * UnregisterAutoEvents.
 */
#include "framework/core/k_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "framework/core/k_reflection.h"
#include "framework/core/k_util.h"

namespace Kavo {

using Engine::Quat;
using Engine::Vec3;

namespace {

// Vectors no longer than 1e-5 become zero rather than being divided by a tiny length, so callers
// can meet a zero direction.
Vec3 NormalizedOrZero(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3(0);
}

// denomSq is the product of both squared lengths, so a single square root gives the divisor;
// callers must rule out zero first. The clamp keeps rounding from pushing the cosine just past 1,
// where acos returns NaN.
float AngleDegrees(const Vec3& a, const Vec3& b, float denomSq) {
  const float denom = std::sqrt(denomSq);
  float c = glm::dot(a, b) / denom;
  c = std::clamp(c, -1.0f, 1.0f);
  return std::acos(c) * Engine::kRad2Deg;
}

// Spherical interpolation of directions (clamped t), as the engine's vector slerp does.
Vec3 SlerpVector(const Vec3& from, const Vec3& to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float la = glm::length(from), lb = glm::length(to);
  // A vector of almost no length has no direction to turn, so the two are blended linearly.
  if (la < 1e-6f || lb < 1e-6f) return from + (to - from) * t;
  const Vec3 a = from / la, b = to / lb;
  // Length is blended apart from direction: from length 2 to length 4 at t = 0.5 the result has
  // length 3.
  const float len = la + (lb - la) * t;
  const float d = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
  const float theta = std::acos(d);
  // For nearly parallel directions the cross product is too small to give a reliable axis, and a
  // straight blend is practically the same.
  if (theta < 1e-4f) return glm::normalize(a + (b - a) * t) * len;
  Vec3 axis = glm::cross(a, b);
  if (glm::length(axis) < 1e-6f) {
    // Opposite directions: turn about any axis perpendicular to them.
    axis = std::abs(a.x) < 0.9f ? glm::cross(a, Vec3(1, 0, 0)) : glm::cross(a, Vec3(0, 1, 0));
  }
  const Quat q = glm::angleAxis(theta * t, glm::normalize(axis));
  return (q * a) * len;
}

// Both parameters are taken by value so that the coroutine's frame owns them during the wait; a
// reference could dangle by the time it resumes.
Engine::Routine DelayRoutine(float delay, std::function<void()> callback) {
  co_await Engine::WaitSeconds{delay};
  if (callback) callback();
}

}  // namespace

KObject::KObject() : _guid(KUtil::CreateUniqueId()) {}
KObject::~KObject() = default;

// Built on first use and then cached, so Kavo::KObject gives KObject. A first call from a base
// constructor would cache the base's name, because typeid sees only the class under construction
// at that point.
const std::string& KObject::LogTag() const {
  if (!_log_tag) {
    std::string full = Engine::DemangledTypeName(typeid(*this));
    const auto pos = full.rfind("::");
    _log_tag = pos == std::string::npos ? full : full.substr(pos + 2);
  }
  return *_log_tag;
}

// Without an owner the name reads as empty and the layer as 0, and the setters do nothing.
std::string KObject::Name() const { return Owner() ? Owner()->Name() : std::string(); }
void KObject::SetName(const std::string& name) {
  if (Owner()) Owner()->SetName(name);
}
int KObject::Layer() const { return Owner() ? Owner()->Layer() : 0; }
void KObject::SetLayer(int layer) {
  if (Owner()) Owner()->SetLayer(layer);
}

Engine::Transform* KObject::ParentTransform() const { return GetTransform() ? GetTransform()->Parent() : nullptr; }
// From here the position, rotation and direction calls use the transform without a null check, so
// the component must have one.
Vec3 KObject::LocalPosition() const { return GetTransform()->LocalPosition(); }
void KObject::SetLocalPosition(const Vec3& p) { GetTransform()->SetLocalPosition(p); }
Vec3 KObject::Position() const { return GetTransform()->Position(); }
void KObject::SetPosition(const Vec3& p) { GetTransform()->SetPosition(p); }
float KObject::LocalRotationY() const { return GetTransform()->LocalEulerAngles().y; }
// The rotation is rebuilt from the yaw alone, which resets pitch and roll to zero.
void KObject::SetLocalRotationY(float degrees) { GetTransform()->SetLocalRotation(Engine::Math::Euler(0, degrees, 0)); }
Quat KObject::LocalRotation() const { return GetTransform()->LocalRotation(); }
void KObject::SetLocalRotation(const Quat& q) { GetTransform()->SetLocalRotation(q); }
float KObject::RotationY() const { return GetTransform()->EulerAngles().y; }
void KObject::SetRotationY(float degrees) { GetTransform()->SetRotation(Engine::Math::Euler(0, degrees, 0)); }
Quat KObject::Rotation() const { return GetTransform()->Rotation(); }
void KObject::SetRotation(const Quat& q) { GetTransform()->SetRotation(q); }
Vec3 KObject::ForwardDirection() const { return GetTransform()->Forward(); }
void KObject::SetForwardDirection(const Vec3& d) { SetRotation(Engine::Math::LookRotation(d)); }
Vec3 KObject::LocalForwardDirection() const {
  // The zero fourth component keeps the matrix's translation out of the result, as a direction
  // needs.
  const Engine::Vec4 v = GetTransform()->WorldToLocalMatrix() * Engine::Vec4(GetTransform()->Forward(), 0.0f);
  return Vec3(v);
}
void KObject::SetLocalForwardDirection(const Vec3& d) { SetLocalRotation(Engine::Math::LookRotation(d)); }
Vec3 KObject::RightDirection() const { return GetTransform()->Right(); }
Vec3 KObject::UpDirection() const { return GetTransform()->Up(); }

void KObject::Destroy() {
  if (Owner()) Engine::World::Destroy(Owner());
}

// Arrival means being within checkDist, or taking a step that passes the target, which turns the
// remaining vector by more than 90 degrees. From 0 towards 10 with next at 12, the remainders are
// 10 and -2, the angle is 180 and the result is true. With next exactly at 10 the second remainder
// is zero and the result is false; the following call then reports arrival through checkDist,
// which must be above zero.
bool KObject::IsArriveDestination(const Vec3& cur_pos, const Vec3& dest_pos, const Vec3& nextPos, float checkDist) {
  const Vec3 a = dest_pos - cur_pos;
  if (glm::length(a) < checkDist) return true;
  const Vec3 b = dest_pos - nextPos;
  const float denomSq = glm::dot(a, a) * glm::dot(b, b);
  if (std::sqrt(denomSq) < 1e-15f) return false;
  return AngleDegrees(a, b, denomSq) > 90.0f;
}

bool KObject::IsArriveDestinationXZ(const Vec3& cur_pos, const Vec3& dest_pos, const Vec3& nextPos, float checkDist) {
  const Vec3 a3 = dest_pos - cur_pos;
  const Vec3 a(a3.x, 0, a3.z);
  if (std::sqrt(a.x * a.x + a.z * a.z) < checkDist) return true;
  const Vec3 b3 = dest_pos - nextPos;
  const Vec3 b(b3.x, 0, b3.z);
  const float denomSq = glm::dot(a, a) * glm::dot(b, b);
  if (std::sqrt(denomSq) < 1e-15f) return false;
  return AngleDegrees(a, b, denomSq) > 90.0f;
}

// The target is in the parent's space, like the local position it is compared with. On arrival the
// object snaps to the target and keeps its current rotation, even with lookAt set.
bool KObject::MoveTowards(const Vec3& target, float movement, bool lookAt, float checkDist) {
  const Vec3 cur = LocalPosition();
  const Vec3 dir = NormalizedOrZero(target - cur);
  const Vec3 next = cur + dir * movement;
  if (IsArriveDestination(cur, target, next, checkDist)) {
    SetLocalPosition(target);
    return true;
  }
  if (lookAt) SetLocalRotation(Engine::Math::LookRotation(dir));
  SetLocalPosition(next);
  return false;
}

// Height is left out of the arrival test only. The step still follows the full direction: from the
// origin to (3, 4, 0) with movement 1, next is (0.6, 0.8, 0), and the final snap also sets the
// target's height.
bool KObject::MoveTowardsXZ(const Vec3& target, float movement, bool lookAt, float checkDist) {
  const Vec3 cur = LocalPosition();
  const Vec3 dir = NormalizedOrZero(target - cur);
  const Vec3 next = cur + dir * movement;
  if (IsArriveDestinationXZ(cur, target, next, checkDist)) {
    SetLocalPosition(target);
    return true;
  }
  if (lookAt) SetLocalRotation(Engine::Math::LookRotation(dir));
  SetLocalPosition(next);
  return false;
}

void KObject::RotateTowards(const Vec3& target, float t) {
  Vec3 d = target - Position();
  // Dropping the height keeps the object upright, and targets closer than 0.1 horizontally are
  // ignored because their direction is unstable.
  d.y = 0;
  if (glm::length(d) < 0.1f) return;
  SetLocalRotation(glm::slerp(LocalRotation(), Engine::Math::LookRotation(d), t));
}

void KObject::LookAt(const KObject* target, bool interpolate, float rotationSpeed) {
  if (!target) return;
  LookAt(target->Position(), interpolate, rotationSpeed);
}

void KObject::LookAt(const Vec3& pos, bool interpolate, float rotationSpeed) {
  Vec3 dir = NormalizedOrZero(pos - Position());
  if (glm::length(dir) <= 0.1f) return;
  // The fraction applies to the angle still left, so repeated calls slow down near the goal: 0.02
  // s at speed 5 turns a tenth of the remainder. SlerpVector clamps it, so a long frame cannot
  // overshoot.
  if (interpolate) dir = SlerpVector(ForwardDirection(), dir, Engine::Time::DeltaTime() * rotationSpeed);
  SetRotation(Engine::Math::LookRotation(dir));
}

void KObject::LookRotation(const Quat& rotation, bool) { SetRotation(rotation); }

void KObject::SetParent(Engine::Transform* parent) {
  if (GetTransform()) GetTransform()->SetParent(parent);
}
// Both of these overloads end in the virtual Transform overload, so overriding that one covers
// them too; a null parent is passed on as a null transform.
void KObject::SetParent(Engine::Component* parent) { SetParent(parent ? parent->GetTransform() : nullptr); }
void KObject::SetParent(Engine::SceneObject* parent) { SetParent(parent ? parent->GetTransform() : nullptr); }

void KObject::ResetTransform(bool scale) { KUtil::ResetTransform(GetTransform(), scale); }

float KObject::GetAngleFromForward(const Vec3& worldDirection) const {
  const Vec3 local = GetTransform()->InverseTransformDirection(worldDirection);
  // With x first and z second, local (0, 0, 1) gives 0, (1, 0, 0) gives 90 and (-1, 0, 0) gives
  // -90; height has no effect.
  return std::atan2(local.x, local.z) * Engine::kRad2Deg;
}

std::optional<Engine::Value> KObject::InvokeMethod(std::string_view methodName, const std::vector<Engine::Value>& argus) {
  return KReflection::InvokeMethod(this, methodName, argus);
}

std::optional<Engine::Value> KObject::InvokeMethod(std::int64_t, std::string_view methodName,
                                                   const std::vector<Engine::Value>& argus) {
  return InvokeMethod(methodName, argus);
}

const Engine::MethodInfo* KObject::FindMethod(std::string_view methodName) const {
  return KReflection::FindMethod(Engine::TypeRegistry::Of(*this), methodName);
}

bool KObject::HasMethod(std::string_view methodName) const { return FindMethod(methodName) != nullptr; }

void KObject::DelayRun(float delay, std::function<void()> callback) {
  StartRoutine(DelayRoutine(delay, std::move(callback)));
}

void KObject::Record(bool isGlobal, eEntityEventAutoRemove mode, std::string_view eventName) {
  // Mode None leaves no record, so such a registration stays until the caller removes it.
  if (mode == eEntityEventAutoRemove::None) return;
  if (!_autoRemoveEventNames) _autoRemoveEventNames.emplace();
  _autoRemoveEventNames->push_back({isGlobal, mode, std::string(eventName)});
}

void KObject::UnregisterAutoEvents(eEntityEventAutoRemove removeEvent) {
  if (!_autoRemoveEventNames) return;
  // Copy first: removing a name may raise nothing, but keep the walk safe against re-entry.
  const auto records = *_autoRemoveEventNames;
  for (const auto& r : records) {
    if (r.mode != removeEvent) continue;
    if (r.isGlobal) KEventHandler::UnregisterEvent(r.eventName);
    else if (Owner()) KEventHandler::UnregisterEvent(Owner(), r.eventName);
  }
  // The list is tested again because a nested OnDestroy during the walk may have reset it.
  if (_autoRemoveEventNames)
    std::erase_if(*_autoRemoveEventNames, [&](const AutoRemoveRecord& r) { return r.mode == removeEvent; });
}

void KObject::OnDisable() { UnregisterAutoEvents(eEntityEventAutoRemove::Disable); }

// The flag makes a second call do nothing. After the Destroy records are handled, the whole list
// is dropped, whatever modes remain in it.
void KObject::OnDestroy() {
  if (_destroyed) return;
  UnregisterAutoEvents(eEntityEventAutoRemove::Destroy);
  _autoRemoveEventNames.reset();
  _destroyed = true;
}

}  // namespace Kavo
