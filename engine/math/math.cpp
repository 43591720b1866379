/*
 * Rotation, interpolation and matrix helpers over GLM. Euler and EulerAngles are a pair built on
 * one order of axes, so a change to that order must be made in both. RotateTowards leans on Angle,
 * which also decides when two rotations count as equal.
 */
#include "engine/math/math.h"

#include <algorithm>
#include <cmath>

namespace Engine::Math {

Quat Euler(const Vec3& d) {
  const Quat qx = glm::angleAxis(d.x * kDeg2Rad, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(d.y * kDeg2Rad, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(d.z * kDeg2Rad, Vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

float WrapDegrees(float degrees) {
  // fmod keeps the sign, so -90 needs a turn added to become 270. Adding 360 to a tiny negative
  // can round to exactly 360, hence the second check.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  // Values a hair below a full turn read back as 0 so that 360 never appears.
  if (360.0f - r < 1e-4f) r = 0.0f;
  return r;
}

Vec3 EulerAngles(const Quat& qIn) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // glm is column-major: m[col][row]. For R = Ry * Rx * Rz, row 1 col 2 is -sin(x).
  auto at = [&](int row, int col) { return m[col][row]; };
  // Rounding can push the sine just past 1, where asin gives NaN.
  const float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
  // x lands between -90 and 90 before wrapping, so Euler(100, 0, 0) reads back as about (80, 180,
  // 180), the same rotation.
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Gimbal lock: fold the roll into the yaw.
    z = 0.0f;
    // Euler(90, 30, 10) reads back as about (90, 20, 0).
    y = std::atan2(-at(2, 0), at(0, 0));
  }
  return Vec3(WrapDegrees(x * kRad2Deg), WrapDegrees(y * kRad2Deg), WrapDegrees(z * kRad2Deg));
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < 1e-6f) return Quat(1, 0, 0, 0);
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along the up axis: pick any right axis perpendicular to it.
    r = glm::cross(Vec3(0, 0, f.y > 0 ? -1.0f : 1.0f), f);
    if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
  }
  r = glm::normalize(r);
  // Recomputed so the axes stay perpendicular when `up` is tilted towards forward.
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat AngleAxis(float degrees, const Vec3& axis) {
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

float Angle(const Quat& a, const Quat& b) {
  // q and -q are the same rotation, hence the absolute value.
  const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  // The dot is the cosine of half the angle. Gaps under roughly 0.16 degrees count as 0, and
  // RotateTowards then snaps to its target.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
  const Vec3 d = target - current;
  const float len = glm::length(d);
  if (len <= maxDistance || len == 0.0f) return target;
  return current + d / len * maxDistance;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
bool Approximately(float a, float b) {
  return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-6f * 8);
}

Mat4 TRS(const Vec3& p, const Quat& r, const Vec3& s) {
  Mat4 m = glm::translate(Mat4(1.0f), p);
  // Multiplying on the right makes points scale first, then rotate, then move.
  m = m * glm::mat4_cast(r);
  return glm::scale(m, s);
}

}  // namespace Engine::Math
