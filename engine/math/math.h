#pragma once
// The engine's maths conventions over GLM: left-handed, y up, +z forward; rotations are
// quaternions; Euler triples are degrees applied z, then x, then y about fixed axes.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace Engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kRad2Deg = 57.29578f;

namespace Math {

// The rotation for Euler degrees (x, y, z): z about Z first, then x about X, then y about Y.
Quat Euler(const Vec3& degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
// Euler degrees of a rotation, each in [0, 360).
Vec3 EulerAngles(const Quat& q);
// The rotation that turns +z onto `forward` with `up` as the up axis; identity for a zero vector.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
Quat AngleAxis(float degrees, const Vec3& axis);
// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
// Wraps an angle in degrees into [0, 360).
float WrapDegrees(float degrees);
float Clamp01(float v);
float Lerp(float a, float b, float t);
float InverseLerp(float a, float b, float v);
bool Approximately(float a, float b);
Mat4 TRS(const Vec3& position, const Quat& rotation, const Vec3& scale);

}  // namespace Math
}  // namespace Engine
