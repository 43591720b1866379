// The pointer and raycast utilities against a real headless interface and physics scene.
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/rect_transform.h"
#include "fixture.h"
#include "framework/core/k_util.h"

using namespace Kavo;
using Engine::Vec2;
using Engine::Vec3;

namespace {
class PointerTest : public FrameworkTest {
 protected:
  // Installs a headless platform unless one with that name is already current. An installed one is
  // kept as it is, so the 1920x1080 size is set again at the end and does not depend on the
  // constructor arguments.
  void SetUp() override {
    if (!Engine::Platform::Current() || std::string(Engine::Platform::Current()->Name()) != "headless")
      Engine::Platform::Install(Engine::CreateHeadlessPlatform(1920, 1080));
    Engine::EventSystem::Install();
    FrameworkTest::SetUp();
    Engine::Screen::SetSize(1920, 1080);
  }
  // With anchors and pivot all at (0, 0), anchoredPosition is the offset of the lower-left corner
  // from the parent's lower-left corner, and sizeDelta is the plain size. The Image gives the
  // pointer test something to hit.
  Engine::SceneObject* Box(Engine::SceneObject* parent, const char* name, Vec2 lowerLeft, Vec2 size) {
    Engine::SceneObject* o = Engine::CreateUiObject(name, parent);
    auto* rt = dynamic_cast<Engine::RectTransform*>(o->GetTransform());
    rt->anchorMin = rt->anchorMax = Vec2(0, 0);
    rt->pivot = Vec2(0, 0);
    rt->anchoredPosition = lowerLeft;
    rt->sizeDelta = size;
    o->AddComponent<Engine::Image>();
    return o;
  }
};
}  // namespace

TEST_F(PointerTest, PointerOverInterfaceElements) {
  Engine::SceneObject* canvas = Engine::CreateUiObject("Canvas");
  canvas->AddComponent<Engine::Canvas>();
  // The panel covers x from 100 to 300 and y from 100 to 200, so (150, 150) lies inside it and
  // (50, 50) does not.
  Engine::SceneObject* panel = Box(canvas, "Panel", {100, 100}, {200, 100});
  EXPECT_TRUE(KUtil::IsPointerOverUIObject({150, 150}));
  EXPECT_FALSE(KUtil::IsPointerOverUIObject({50, 50}));
  // Turning raycastTarget off makes the same point miss although the panel is still there.
  panel->GetComponent<Engine::Image>()->raycastTarget = false;
  EXPECT_FALSE(KUtil::IsPointerOverUIObject({150, 150}));

  auto* rt = dynamic_cast<Engine::RectTransform*>(panel->GetTransform());
  Vec2 local(9);
  // Local coordinates count from the pivot at the panel's corner: 150 - 100 = 50 and 120 - 100 =
  // 20.
  EXPECT_TRUE(KUtil::ScreenToUiRect(rt, {150, 120}, nullptr, local));
  EXPECT_NEAR(local.x, 50, 1e-3f);
  EXPECT_NEAR(local.y, 20, 1e-3f);
  // A miss must also reset the output to zero, or the (50, 20) of the previous call would still be
  // there.
  EXPECT_FALSE(KUtil::ScreenToUiRect(rt, {10, 10}, nullptr, local));
  EXPECT_EQ(local, Vec2(0));
  // The unit position is a fraction of the rectangle: (200 - 100) / 200 and (150 - 100) / 100,
  // both 0.5.
  const Vec2 unit = KUtil::GetCanvasMouseUnitPos(rt, {200, 150});
  EXPECT_NEAR(unit.x, 0.5f, 1e-3f);
  EXPECT_NEAR(unit.y, 0.5f, 1e-3f);
}

TEST_F(PointerTest, ScreenRaycastsUseLayersAndTheGroundPlane) {
  Engine::SceneObject* camObj = Engine::World::CreateObject("Camera");
  auto* cam = camObj->AddComponent<Engine::Camera>();
  cam->isMain = true;
  // The camera stands ten units back, so the ray through the screen centre runs to the collider at
  // the origin.
  camObj->GetTransform()->SetPosition(Vec3(0, 0, -10));
  Engine::SceneObject* grid = Engine::World::CreateObject("Floor");
  grid->SetLayer(Engine::LayerMask::NameToLayer("Grid"));
  grid->AddComponent<Engine::BoxCollider>();
  const Vec2 centre(960, 540);
  Engine::RaycastHit hit;
  EXPECT_TRUE(KUtil::RaycastScreen(cam, centre, hit, "Grid"));
  EXPECT_EQ(hit.transform, grid->GetTransform());
  // The ray is the same as before; only the layer name excludes the floor object. Leaving the name
  // out finds it again.
  EXPECT_FALSE(KUtil::RaycastScreen(cam, centre, hit, "BathObj"));
  EXPECT_TRUE(KUtil::RaycastScreen(cam, centre, hit));
  EXPECT_EQ(KUtil::RaycastScreenAll(centre, Engine::LayerMask::kEverything).size(), 1u);

  camObj->GetTransform()->SetPosition(Vec3(0, 10, 0));
  camObj->GetTransform()->SetRotation(Engine::Math::Euler(90, 0, 0));  // looking straight down
  // Starts at one so that the zero expected below can only come from the call.
  Vec3 ground(1);
  EXPECT_TRUE(KUtil::RaycastGround(cam, centre, ground));
  EXPECT_NEAR(glm::length(ground), 0.0f, 1e-3f);
  // Exact equality is used after this miss, since the output is reset and not computed.
  camObj->GetTransform()->SetRotation(Engine::Math::Euler(-90, 0, 0));  // looking up: misses
  EXPECT_FALSE(KUtil::RaycastGround(cam, centre, ground));
  EXPECT_EQ(ground, Vec3(0));
}

TEST_F(PointerTest, DefaultControlsAreHitAndInputFieldFocusIsSeen) {
  Engine::SceneObject* canvas = Engine::CreateUiObject("Canvas");
  canvas->AddComponent<Engine::Canvas>();
  Engine::SceneObject* field = KUtil::CreateDefaultInputField(canvas, "Field");
  auto* rt = dynamic_cast<Engine::RectTransform*>(field->GetTransform());
  // Puts the field's lower-left corner at (100, 100), so the point tested below is 50 right of it
  // and 10 above it.
  rt->anchorMin = rt->anchorMax = rt->pivot = Vec2(0, 0);
  rt->anchoredPosition = Vec2(100, 100);
  EXPECT_TRUE(KUtil::IsPointerOverUIObject({150, 110}));
  EXPECT_FALSE(KUtil::IsAnyInputFieldFocus());
  // Focus follows the event system's selected object, so selecting the button later ends it.
  Engine::EventSystem::Current().SetSelectedGameObject(field);
  EXPECT_TRUE(KUtil::IsAnyInputFieldFocus());
  Engine::SceneObject* button = KUtil::CreateDefaultButton(canvas, "Button", "OK");
  // An ASSERT, because the next line dereferences the child.
  ASSERT_NE(button->FindChild("Text"), nullptr);
  EXPECT_EQ(button->FindChild("Text")->GetComponent<Engine::Text>()->text, "OK");
  Engine::EventSystem::Current().SetSelectedGameObject(button);
  EXPECT_FALSE(KUtil::IsAnyInputFieldFocus());
}
