/*
 * Converts points between world, camera, viewport and screen space for a camera looking along its
 * own positive z. The way out runs through the inverse camera matrix, the projection and the
 * viewport rectangle; the way back undoes those steps in reverse, and rays are built on it. The
 * depth in front of the camera is carried through as z, undivided, and the way back needs it to
 * place a point.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/screen.h"

namespace Engine {

Camera* Camera::Main() {
  for (Camera* c : World::ObjectsOfType<Camera>())
    if (c->isMain && c->IsActiveAndEnabled()) return c;
  return nullptr;
}

std::vector<Camera*> Camera::AllCameras() {
  auto all = World::FindObjectsOfType<Camera>();
  std::erase_if(all, [](Camera* c) { return !c->IsActiveAndEnabled(); });
  // Stable, so cameras of equal depth keep the order in which the world listed them.
  std::stable_sort(all.begin(), all.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return all;
}

Vec4 Camera::PixelRect() const {
  const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  return {rect.x * w, rect.y * h, rect.z * w, rect.w * h};
}

float Camera::Aspect() const {
  const Vec4 r = PixelRect();
  return r.w > 0 ? r.z / r.w : 1.0f;
}

Mat4 Camera::CameraToWorldMatrix() const {
  const Transform* t = GetTransform();
  // The object's own scale is left out, so camera space keeps world units and z is a true
  // distance.
  return Math::TRS(t->Position(), t->Rotation(), Vec3(1));
}

Mat4 Camera::WorldToCameraMatrix() const { return glm::inverse(CameraToWorldMatrix()); }

Camera::Projection Camera::GetProjection() const {
  Projection p;
  p.orthographic = orthographic;
  p.aspect = Aspect();
  // At 60 degrees focal is 1 / tan(30) = 1.73: a point 1 up and 1.73 ahead gets y = 1, the top
  // edge.
  if (orthographic)
    p.size = orthographicSize != 0 ? orthographicSize : 1.0f;
  else
    p.focal = 1.0f / std::tan(fieldOfView * 0.5f * kDeg2Rad);
  return p;
}

Vec3 Camera::Projection::ToNdc(const Vec3& c) const {
  if (orthographic) return {c.x / (size * aspect), c.y / size, c.z};
  // Depths behind the camera keep their sign; only those too near zero to divide by are replaced.
  const float z = std::abs(c.z) > 1e-6f ? c.z : 1e-6f;
  return {c.x * focal / aspect / z, c.y * focal / z, c.z};
}

Vec3 Camera::CameraToNdc(const Vec3& c) const { return GetProjection().ToNdc(c); }

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Vec3 c = Vec3(WorldToCameraMatrix() * Vec4(world, 1));
  const Vec3 ndc = CameraToNdc(c);
  return {(ndc.x + 1) * 0.5f, (ndc.y + 1) * 0.5f, c.z};
}

Vec3 Camera::ViewportToScreenPoint(const Vec3& v) const {
  const Vec4 r = PixelRect();
  return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& s) const {
  const Vec4 r = PixelRect();
  return {r.z != 0 ? (s.x - r.x) / r.z : 0, r.w != 0 ? (s.y - r.y) / r.w : 0, s.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vec3 Camera::ViewportToWorldPoint(const Vec3& v) const {
  const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
  const float aspect = Aspect();
  Vec3 c;
  if (orthographic) {
    c = {nx * orthographicSize * aspect, ny * orthographicSize, v.z};
  } else {
    const float f = 1.0f / std::tan(fieldOfView * 0.5f * kDeg2Rad);
    // Inverse of the perspective divide: at 60 degrees, viewport y = 1 and depth 10 give 1 * 10 /
    // 1.73 = 5.77 up.
    c = {nx * v.z * aspect / f, ny * v.z / f, v.z};
  }
  return Vec3(CameraToWorldMatrix() * Vec4(c, 1));
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const Vec2& v) const {
  const Vec3 nearPoint = ViewportToWorldPoint(Vec3(v, nearClipPlane));
  if (orthographic) return Ray(nearPoint, GetTransform()->Forward());
  // A second point one unit deeper on the same line of sight gives the direction.
  const Vec3 farPoint = ViewportToWorldPoint(Vec3(v, nearClipPlane + 1.0f));
  return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vec2& s) const {
  return ViewportPointToRay(Vec2(ScreenToViewportPoint(Vec3(s, 0))));
}

}  // namespace Engine
