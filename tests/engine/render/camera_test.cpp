// Camera conversions between screen, viewport and world, rays through screen points, and which
// camera is the main one.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

class CameraTest : public UiTest {
 protected:
  // The new scene object holds the camera, so destroying that object ends the returned pointer's
  // life. Both the orthographic size and the field of view are set whatever the mode, which lets a
  // test flip the projection later on the same camera.
  Camera* MakeCamera(const std::string& name, bool ortho, Vec3 position, Vec3 euler) {
    SceneObject* o = World::CreateObject(name);
    auto* c = o->AddComponent<Camera>();
    c->orthographic = ortho;
    c->orthographicSize = 5;
    c->fieldOfView = 60;
    o->GetTransform()->SetPosition(position);
    o->GetTransform()->SetEulerAngles(euler);
    return c;
  }
};

TEST_F(CameraTest, ConversionsRoundTripAndAgree) {
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    Camera* cam = MakeCamera("Cam", ortho, {3, 8, -6}, {45, -20, 0});
    for (Vec3 world : {Vec3(0, 0, 0), Vec3(1.5f, 2, 3), Vec3(-4, 0.5f, 2)}) {
      const Vec3 screen = cam->WorldToScreenPoint(world);
      // The way back needs the whole screen point, since its z carries the depth that x and y
      // alone have lost.
      const Vec3 back = cam->ScreenToWorldPoint(screen);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], world[i], 1e-3f);
      const Vec3 viewport = cam->WorldToViewportPoint(world);
      const Vec3 viaViewport = cam->ViewportToScreenPoint(viewport);
      EXPECT_NEAR(viaViewport.x, screen.x, 1e-2f);
      EXPECT_NEAR(viaViewport.y, screen.y, 1e-2f);
      // The ray through the point's screen position passes through the point.
      const Ray ray = cam->ScreenPointToRay(Vec2(screen));
      const Vec3 toPoint = world - ray.origin;
      // The cross product of two unit vectors has the sine of their angle as its length, so zero
      // means parallel. It is also zero for a point behind the camera, which the dot product below
      // rules out.
      EXPECT_NEAR(glm::length(glm::cross(glm::normalize(toPoint), ray.direction)), 0, 1e-3f);
      EXPECT_GT(glm::dot(toPoint, ray.direction), 0);
    }
    // The screen centre looks straight ahead; the lower-left pixel is viewport (0, 0).
    const Ray centre = cam->ScreenPointToRay({960, 540});
    const Vec3 forward = cam->GetTransform()->Forward();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre.direction[i], forward[i], 1e-4f);
    const Vec3 v = cam->ScreenToViewportPoint({0, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(cam->ScreenToViewportPoint({1920, 1080, 0}).x, 1, 1e-6f);
    // Removed at once, so the second projection's camera starts without the first beside it.
    World::DestroyImmediate(cam->Owner());
  }
}

TEST_F(CameraTest, PerspectiveProjectsWithDepthAndOrthographicDoesNot) {
  Camera* cam = MakeCamera("Cam", false, {0, 0, 0}, {0, 0, 0});
  // Looking along +z with +x to the right and +y up.
  const Vec3 right = cam->WorldToScreenPoint({1, 0, 10});
  EXPECT_GT(right.x, 960);
  EXPECT_NEAR(right.y, 540, 1e-3f);
  EXPECT_NEAR(right.z, 10, 1e-4f);
  const Vec3 farther = cam->WorldToScreenPoint({1, 0, 20});
  // Twice the depth halves the offset from the centre: about 94 pixels at 10, about 47 at 20.
  EXPECT_LT(farther.x - 960, right.x - 960);
  // The top of the view at distance d lies at d * tan(fov / 2).
  const float top = 10 * std::tan(30 * kDeg2Rad);
  EXPECT_NEAR(cam->WorldToViewportPoint({0, top, 10}).y, 1, 1e-4f);
  cam->orthographic = true;
  EXPECT_NEAR(cam->WorldToScreenPoint({1, 0, 10}).x, cam->WorldToScreenPoint({1, 0, 20}).x, 1e-3f);
  // The orthographic size of 5 is half the view's height, so y = 5 is the top edge at whatever
  // depth.
  EXPECT_NEAR(cam->WorldToViewportPoint({0, 5, 3}).y, 1, 1e-5f);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneMarkedMain) {
  // Enabled and made first but never marked, so it must not be chosen, even as a last resort when
  // the others drop out.
  Camera* plain = MakeCamera("Plain", false, {}, {});
  Camera* disabled = MakeCamera("Disabled", false, {}, {});
  disabled->isMain = true;
  disabled->SetEnabled(false);
  Camera* first = MakeCamera("First", false, {}, {});
  first->isMain = true;
  Camera* second = MakeCamera("Second", false, {}, {});
  second->isMain = true;
  EXPECT_EQ(Camera::Main(), first);
  // Here the owning object is switched off while the component stays enabled and marked; that too
  // passes the role on.
  first->Owner()->SetActive(false);
  EXPECT_EQ(Camera::Main(), second);
  second->isMain = false;
  EXPECT_EQ(Camera::Main(), nullptr);
  (void)plain;
}

}  // namespace
}  // namespace Engine::Testing
