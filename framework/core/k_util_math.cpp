// KUtil: mathematics and easing.
#include <algorithm>
#include <cmath>

#include "framework/core/k_util.h"

namespace Kavo {

using Engine::Quat;
using Engine::Vec3;

namespace {
// Supplies stateless vector, angle, colour and easing arithmetic, plus a ray test against the
// ground plane. Degenerate input mostly gets a plain answer instead of a division by zero: a
// vector too short to normalize becomes zero, and the angle between vectors of no length is 0.
// Angles are in degrees, and the turning helpers reduce a difference to the shorter way round
// before using it. Easing goes through GetEaseCurveValue, which limits the rate and the curve
// number before CalEase evaluates the formula.
Vec3 NormOrZero(const Vec3& v) {
  const float len = glm::length(v);
  return len > 1e-5f ? v / len : Vec3(0);
}
}  // namespace

float KUtil::Sin01(float t) { return std::sin(t) / 2 + 0.5f; }
float KUtil::SmoothLerp2(float t) { return std::sin(PI * t - HALF_PI) / 2 + 0.5f; }
float KUtil::SmoothLerp(float t) { return std::clamp(std::sin(90.0f * t), 0.0f, 1.0f); }

float KUtil::DistanceXZ(const Vec3& a, const Vec3& b) { return std::sqrt(DistanceXZSquare(a, b)); }
// Ignores height. Comparing this with a squared radius gives the same answer as DistanceXZ without
// the square root.
float KUtil::DistanceXZSquare(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
float KUtil::Distance2d(const Engine::Vec2& a, const Engine::Vec2& b) { return glm::length(a - b); }

Vec3 KUtil::MakeDirection(const Vec3& p1, const Vec3& p2, bool normalize) {
  const Vec3 d = p2 - p1;
  return normalize ? NormOrZero(d) : d;
}

// Height is removed before normalizing, so the result has full length on the ground plane even
// when the points differ greatly in y. Points directly above each other give zero.
Vec3 KUtil::MakeDirectionXZ(const Vec3& p1, const Vec3& p2, bool normalize) {
  Vec3 d = p2 - p1;
  d.y = 0;
  return normalize ? NormOrZero(d) : d;
}

// Finds the largest positive entry, skipping position cheak; a negative cheak skips nothing. The
// comparison is strict, so the first of equal values wins: {3, 7, 7} with cheak 1 returns 7 and
// index 2. With no positive entry both the result and index are 0, so test the result before using
// index.
float KUtil::GetMax(std::span<const float> array, int& index, int cheak) {
  float best = 0;
  index = 0;
  for (size_t i = 0; i < array.size(); ++i) {
    if (static_cast<int>(i) == cheak) continue;
    if (array[i] > best) {
      best = array[i];
      index = static_cast<int>(i);
    }
  }
  return best;
}

// The cross product's length equals the distance only for a unit-length ray direction. The ray
// counts as a full line, so points behind its origin are measured the same way.
float KUtil::DistanceToLine(const Engine::Ray& ray, const Vec3& point) {
  return glm::length(glm::cross(ray.direction, point - ray.origin));
}

bool KUtil::InFront(const Engine::Transform* view, const Vec3& pos) {
  return view && glm::dot(pos - view->Position(), view->Forward()) > 0;
}

// Solves |s + v * t| = r for the earliest contact of two moving spheres. For s = (-10, 0, 0), v =
// (2, 0, 0) and r = 2, c is 96, a is 4, b is -20 and d is 16, so t = (20 - 4) / 4 = 4. There is no
// upper limit on t, so the caller must compare it with its own time step. On false, t is left
// unwritten.
bool KUtil::SphereCollisionDetect(const Vec3& v1, const Vec3& p1, float r1, const Vec3& v2, const Vec3& p2, float r2, float& t) {
  const Vec3 s = p1 - p2;  // relative position
  const Vec3 v = v1 - v2;  // relative velocity
  const float r = r1 + r2;
  const float c = glm::dot(s, s) - r * r;
  // Spheres that already overlap collide at once, whatever their velocities; the quadratic would
  // put that contact in the past.
  if (c < 0) {
    t = 0;
    return true;
  }
  const float a = glm::dot(v, v);
  // With almost no relative motion the gap cannot close, and dividing by a would blow up.
  if (a < 1e-5f) return false;
  const float b = glm::dot(v, s);
  if (b >= 0) return false;  // moving apart
  const float d = b * b - a * c;
  if (d < 0) return false;
  // b is half the usual linear coefficient, which removes the factors 2 and 4. The smaller root is
  // the moment of entry; the larger would be the exit.
  t = (-b - std::sqrt(d)) / a;
  return true;
}

Vec3 KUtil::TransformPoint(const Engine::Mat4& m, const Vec3& p) { return Vec3(m * Engine::Vec4(p, 1)); }
Vec3 KUtil::InverseTransformPoint(const Engine::Mat4& m, const Vec3& p) { return Vec3(glm::inverse(m) * Engine::Vec4(p, 1)); }
// A w of 0 leaves translation out, while a w of 1 in TransformPoint includes it. Scale in the
// matrix still applies, so a unit direction may come back with another length.
Vec3 KUtil::TransformDirection(const Engine::Mat4& m, const Vec3& d) { return Vec3(m * Engine::Vec4(d, 0)); }
Vec3 KUtil::InverseTransformDirection(const Engine::Mat4& m, const Vec3& d) { return Vec3(glm::inverse(m) * Engine::Vec4(d, 0)); }
Quat KUtil::TransformQuaternion(const Engine::Transform* tm, const Quat& q) { return tm ? tm->Rotation() * q : q; }
Quat KUtil::InverseTransformQuaternion(const Engine::Transform* tm, const Quat& q) {
  return tm ? glm::inverse(tm->Rotation()) * q : q;
}
// Rebuilds the rotation from the matrix's third column as forward and second as up; the first
// column is not read.
Quat KUtil::QuaternionFromMatrix(const Engine::Mat4& m) {
  const Vec3 f(m[2]), u(m[1]);
  return Engine::Math::LookRotation(f, u);
}
Vec3 KUtil::PositionFromMatrix(const Engine::Mat4& m) { return Vec3(m[3]); }

bool KUtil::IsUniform(const Vec3& s) { return std::abs(s.x - s.y) < 1e-5f && std::abs(s.y - s.z) < 1e-5f; }

Vec3 KUtil::AngleToDirection(float yaw, float pitch) { return Engine::Math::Euler(pitch, yaw, 0) * Vec3(0, 0, 1); }

Vec3 KUtil::VectorToEuler(const Vec3& direction) { return Engine::Math::EulerAngles(Engine::Math::LookRotation(direction)); }

float KUtil::Angle(const Vec3& from, const Vec3& to) {
  const float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns NaN,
  // hence the clamp.
  return std::acos(std::clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * Engine::kRad2Deg;
}

float KUtil::Angle360(const Engine::Vec2& from, const Engine::Vec2& to) {
  // Angle about z of the rotation from up (0, 1) to (to - from), counter-clockwise, 0-360.
  const Engine::Vec2 d = to - from;
  // A target straight to the right, d = (1, 0), gives atan2(-1, 0) = -90, which becomes 270;
  // straight left gives 90.
  float a = std::atan2(-d.x, d.y) * Engine::kRad2Deg;
  if (a < 0) a += 360;
  return a;
}

// Shifts by at most one turn, so 400 becomes 40 but 800 becomes 440. Exactly 360 and -360 stay as
// they are.
float KUtil::RestrictAngle(float angle) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return angle;
}

float KUtil::RestrictInnerAngle(float angle) {
  if (angle < -180) angle += 360;
  if (angle > 180) angle -= 360;
  return angle;
}

float KUtil::ClampAngle(float angle, float min, float max) { return std::clamp(RestrictAngle(angle), min, max); }

// Limits angle to a window around currentAngle. With currentAngle 350 and amounts -30 and 30 the
// window is 320 to 380; an angle of 10 is raised to 370 and kept. The result follows the window's
// numbering and may lie outside 0 to 360. firstAmount must not exceed secondAmount, as std::clamp
// requires ordered bounds.
float KUtil::RestrictAngleBetween(float currentAngle, float angle, float firstAmount, float secondAmount) {
  const float lo = currentAngle + firstAmount, hi = currentAngle + secondAmount;
  float a = angle;
  // Bring the angle next to the window before clamping (wrap-around).
  while (a < lo - 180) a += 360;
  while (a > hi + 180) a -= 360;
  return std::clamp(a, lo, hi);
}

namespace {
// Signed turn above -180 and up to 180. fmod keeps the sign of the difference, so both ends need a
// correction: from 350 to 20 gives -330, then 30. Exactly opposite angles come out as +180.
float ShortestDelta(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}
}  // namespace

// Turns the short way by a share of an enlarged difference, so the target is reached instead of
// being approached forever. From 350 to 20, d is 30 and aim 75: a share of 0.1 gives 357.5, while
// 0.5 would give 387.5 and is cut to 380. The result is not wrapped into 0 to 360.
float KUtil::LerpAngle(float current_angle, float target_angle, float rotation_speed, float delta_time) {
  const float d = ShortestDelta(current_angle, target_angle);
  if (d == 0) return current_angle;
  float aim;
  if (d > 0) {
    aim = d + 45;
    // Folds the enlarged turn back below a half circle: d = 160 gives 205, then 155.
    if (aim > 180) aim = 360 - aim;
  } else {
    aim = d - 45;
    if (aim < -180) aim = -360 - aim;
  }
  const float k = std::clamp(rotation_speed * delta_time, 0.0f, 1.0f);
  const float result = current_angle + aim * k;
  const float after = ShortestDelta(result, target_angle);
  // A changed sign means the step passed the target, so the result lands on it exactly.
  if ((d > 0 && after < 0) || (d < 0 && after > 0)) return current_angle + d;
  return result;
}

// Moves in a straight line and stops exactly at the target: 9 toward 10 with a step of 2.5 returns
// 10. This relies on speed * deltaTime not being negative.
float KUtil::IncrementValueTowardTarget(float currentValue, float speed, float deltaTime, float targetValue) {
  const float step = speed * deltaTime;
  if (currentValue < targetValue) return currentValue + step >= targetValue ? targetValue : currentValue + step;
  if (currentValue > targetValue) return currentValue - step <= targetValue ? targetValue : currentValue - step;
  return targetValue;
}

Vec3 KUtil::IncrementVectorLengthTowardTargetLength(const Vec3& currentVector, float speed, float deltaTime, float targetLength) {
  const float len = glm::length(currentVector);
  const float next = IncrementValueTowardTarget(len, speed, deltaTime, targetLength);
  // A vector of no length has no direction to grow along, so it is returned unchanged.
  if (len < 1e-6f) return currentVector;
  return currentVector / len * next;
}

// Reads red, green and blue from the low 24 bits and ignores the top byte, so alpha is always 1.
// 0xFF8000 gives about (1, 0.502, 0, 1).
Engine::Vec4 KUtil::IntToColor(int c) {
  return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f};
}

std::array<std::uint8_t, 4> KUtil::IntToColor32(int c) {
  return {static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
          static_cast<std::uint8_t>(c & 0xFF), 255};
}

// ---- easing ---------------------------------------------------------------------------------

namespace {
// Joins four parabolas. Later branches shift s to their own turning point before squaring and add
// that point's height. The tests must stay in ascending order, as each relies on the previous one
// having failed.
float BounceOut(float s) {
  constexpr float n1 = KUtil::n1, d1 = KUtil::d1;
  if (s < 1 / d1) return n1 * s * s;
  if (s < 2 / d1) {
    s -= 1.5f / d1;
    return n1 * s * s + 0.75f;
  }
  if (s < 2.5f / d1) {
    s -= 2.25f / d1;
    return n1 * s * s + 0.9375f;
  }
  s -= 2.625f / d1;
  return n1 * s * s + 0.984375f;
}
}  // namespace

// X scales the input or the leading term, and Y shifts the curve. In-out cases choose their half
// by t, not by the scaled u: with X = 1 and Y = 0, EaseInOutQuad gives 0.125 at 0.25 and 0.875 at
// 0.75. The rate is expected to be clamped already.
float KUtil::CalEase(eEaseCurveType type, float t, float X, float Y) {
  const float u = t * X;
  const float pi = PI;
  switch (type) {
    case eEaseCurveType::EaseOutSine: return std::sin(u * pi / 2) + Y;
    case eEaseCurveType::EaseInOutSine: return Y - (std::cos(pi * u) - 1) / 2;
    case eEaseCurveType::EaseInQuad: return X * t * t + Y;
    case eEaseCurveType::EaseOutQuad: return Y + 1 - (1 - u) * (1 - u);
    case eEaseCurveType::EaseInOutQuad: return t < 0.5f ? 2 * X * t * t + Y : 1 - std::pow(2 - 2 * u, 2.0f) / 2 + Y;
    case eEaseCurveType::EaseInCubic: return X * t * t * t + Y;
    case eEaseCurveType::EaseOutCubic: return Y + 1 - std::pow(1 - u, 3.0f);
    case eEaseCurveType::EaseInOutCubic: return t < 0.5f ? 4 * X * t * t * t + Y : 1 - std::pow(2 - 2 * u, 3.0f) / 2 + Y;
    case eEaseCurveType::EaseInQuart: return X * std::pow(t, 4.0f) + Y;
    case eEaseCurveType::EaseOutQuart: return Y + 1 - std::pow(1 - u, 4.0f);
    case eEaseCurveType::EaseInOutQuart: return t < 0.5f ? 8 * X * std::pow(t, 4.0f) + Y : 1 - std::pow(2 - 2 * u, 4.0f) / 2 + Y;
    case eEaseCurveType::EaseInQuint: return X * std::pow(t, 5.0f) + Y;
    case eEaseCurveType::EaseOutQuint: return Y + 1 - std::pow(1 - u, 5.0f);
    case eEaseCurveType::EaseInOutQuint: return t < 0.5f ? 16 * X * std::pow(t, 5.0f) + Y : 1 - std::pow(2 - 2 * u, 5.0f) / 2 + Y;
    case eEaseCurveType::EaseInExpo: return t == 0 ? 0 : std::pow(2.0f, 10 * u - 10) + Y;
    case eEaseCurveType::EaseOutExpo: return t == 1 ? 1 : Y + 1 - std::pow(2.0f, -10 * u);
    case eEaseCurveType::EaseInOutExpo:
      if (t == 0) return 0;
      if (t == 1) return 1;
      return t < 0.5f ? std::pow(2.0f, 20 * u - 10) / 2 + Y : (2 - std::pow(2.0f, 10 - 20 * u)) / 2 + Y;
    case eEaseCurveType::EaseInCirc: return Y + 1 - std::sqrt(1 - u * u);
    case eEaseCurveType::EaseOutCirc: return std::sqrt(1 - (u - 1) * (u - 1)) + Y;
    case eEaseCurveType::EaseInOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - (2 * u) * (2 * u))) / 2 + Y : (std::sqrt(1 - (2 - 2 * u) * (2 - 2 * u)) + 1) / 2 + Y;
    case eEaseCurveType::EaseInBack: return c3 * X * t * t * t - c1 * X * t * t + Y;
    case eEaseCurveType::EaseOutBack: return Y + 1 + c3 * std::pow(u - 1, 3.0f) + c1 * std::pow(u - 1, 2.0f);
    case eEaseCurveType::EaseInOutBack: {
      const float a = 2 * u;
      return t < 0.5f ? a * a * ((c2 + 1) * a - c2) / 2 + Y : ((a - 2) * (a - 2) * ((c2 + 1) * (a - 2) + c2) + 2) / 2 + Y;
    }
    case eEaseCurveType::EaseInElastic:
      // Powers of two never reach zero, so the end points are answered directly to make them
      // exact.
      if (t == 0) return 0;
      if (t == 1) return 1;
      return Y - std::pow(2.0f, 10 * u - 10) * std::sin((10 * u - 10.75f) * c4);
    case eEaseCurveType::EaseOutElastic:
      if (t == 0) return 0;
      if (t == 1) return 1;
      return std::pow(2.0f, -10 * u) * std::sin((10 * u - 0.75f) * c4) + Y + 1;
    case eEaseCurveType::EaseInOutElastic: {
      if (t == 0) return 0;
      if (t == 1) return 1;
      const float a = 20 * u;
      return t < 0.5f ? Y - std::pow(2.0f, a - 10) * std::sin((a - 11.125f) * c5) / 2
                      : std::pow(2.0f, 10 - a) * std::sin((a - 11.125f) * c5) / 2 + Y + 1;
    }
    case eEaseCurveType::EaseInBounce: return Y + 1 - BounceOut(1 - u);
    case eEaseCurveType::EaseOutBounce: {
      if (t < 1 / d1) return n1 * X * t * t + Y;
      if (t < 2 / d1) return n1 * X * std::pow(t - 1.5f / d1, 2.0f) + Y + 0.75f;
      if (t < 2.5f / d1) return n1 * X * std::pow(t - 2.25f / d1, 2.0f) + Y + 0.9375f;
      return n1 * X * std::pow(t - 2.625f / d1, 2.0f) + Y + 0.984375f;
    }
    case eEaseCurveType::EaseInOutBounce: {
      const float v = 2 * u;
      return t < 0.5f ? (1 - BounceOut(1 - v)) / 2 + Y : (BounceOut(v - 1) + 1) / 2 + Y;
    }
    case eEaseCurveType::EaseInSine:
    default: return Y + 1 - std::cos(u * pi / 2);
  }
}

float KUtil::GetEaseCurveValue(eEaseCurveType curveType, float fRate, float XCustom, float YCustom) {
  const float t = std::clamp(fRate, 0.0f, 1.0f);
  const int v = static_cast<int>(curveType);
  // Numbers outside 1 to 29 fall back to the same curve as the default branch of CalEase.
  if (v < 1 || v > 29) curveType = eEaseCurveType::EaseInSine;
  return CalEase(curveType, t, XCustom, YCustom);
}

// Intersects with the plane y = 0 and needs no collider. The outcome is in hit and point, while
// the returned ray is just the input. A miss sets point to the origin, which is also a possible
// hit, so hit must be checked.
Engine::Ray KUtil::RaycastGroundRay(const Engine::Ray& ray, bool& hit, Vec3& point) {
  static const Engine::Plane g_GroundPlane(Vec3(0, 1, 0), Vec3(0));
  const auto d = g_GroundPlane.Raycast(ray);
  hit = d.has_value();
  point = hit ? ray.GetPoint(*d) : Vec3(0);
  return ray;
}

}  // namespace Kavo
