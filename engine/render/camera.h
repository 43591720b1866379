#pragma once
// A camera: perspective or orthographic projection of the world onto its viewport rectangle of
// the screen, and the conversions between screen (pixels, origin lower left), viewport
// (0-1 across the camera's rectangle) and world space, including rays through screen points.
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/math/ray.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(CameraClearFlags, SolidColor, Depth, Nothing)

class Camera : public Behaviour {
 public:
  bool orthographic = false;
  float fieldOfView = 60.0f;  // vertical, degrees
  float orthographicSize = 5.0f;  // half the viewport's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Vec4 rect{0, 0, 1, 1};  // viewport rectangle on the screen: x, y, width, height (0-1)
  float depth = 0;  // cameras draw in increasing depth
  bool isMain = false;  // the "main camera" flag
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  std::uint32_t cullingMask = 0xffffffffu;  // layers it draws

  // The first enabled camera marked main, in hierarchy order; null when there is none.
  static Camera* Main();
  // Enabled cameras on active objects, in drawing order.
  static std::vector<Camera*> AllCameras();

  // The camera's rectangle on the screen in pixels: x, y, width, height.
  Vec4 PixelRect() const;
  float Aspect() const;

  Mat4 WorldToCameraMatrix() const;
  Mat4 CameraToWorldMatrix() const;

  // z of the result is the distance in front of the camera, in world units.
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  // z of the argument is the distance in front of the camera.
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Vec3 ScreenToViewportPoint(const Vec3& screen) const;
  Vec3 ViewportToScreenPoint(const Vec3& viewport) const;
  // From the near plane through the point; orthographic rays all run along the camera's forward.
  Ray ScreenPointToRay(const Vec2& screen) const;
  Ray ViewportPointToRay(const Vec2& viewport) const;

  // Camera space (x right, y up, z forward) to normalised device coordinates (-1..1); w is the
  // perspective divisor.
  Vec3 CameraToNdc(const Vec3& cameraSpace) const;

  // The projection's constants taken once, for projecting many points with the same results as
  // `CameraToNdc` (which goes through it).
  struct Projection {
    bool orthographic = false;
    float aspect = 1, size = 1, focal = 1;
    Vec3 ToNdc(const Vec3& cameraSpace) const;
  };
  Projection GetProjection() const;
};
BOOST_DESCRIBE_STRUCT(Camera, (Behaviour),
                      (orthographic, fieldOfView, orthographicSize, nearClipPlane, farClipPlane, rect, depth, isMain,
                       clearFlags, backgroundColor, cullingMask))

}  // namespace Engine
