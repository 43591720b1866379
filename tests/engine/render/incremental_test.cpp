// Drawing only what changed: over frames where 3D pieces and interface elements move, fade, scroll
// and overlap translucent layers, every frame drawn from its changes equals a whole redraw pixel
// for pixel; a frame where nothing changed draws nothing, and a small change draws little. Each
// case runs on the off-screen device and on a window's own surface (the dummy video driver),
// where what is handed to the window, only the changed rectangles, must be the frame too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/platform/sdl/sdl_render_device.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/scroll_rect.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

// A picture with see-through stripes, so copies of it blend with what is behind.
std::shared_ptr<Texture> Stripes(int w, int h, Color32 ink) {
  PixelImage img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      img.rgba[i] = ink.r;
      img.rgba[i + 1] = static_cast<std::uint8_t>(ink.g + x);
      img.rgba[i + 2] = ink.b;
      img.rgba[i + 3] = ((x / 3 + y / 5) % 3) ? 255 : 90;
    }
  return std::make_shared<Texture>(std::move(img));
}

enum class Backend { kOffscreen, kWindow };

class IncrementalDrawTest : public UiTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (GetParam() == Backend::kWindow) {
      Platform::Install(CreateWindowPlatform(WindowOptions{1920, 1080, "IncrementalDrawTest", true}));
      ASSERT_NE(Platform::Current(), nullptr);
      Renderer::Reset();
      // Under an X server (see tests/e2e) the pixels are shared with it, and each frame's check
      // reads back what the window shows there.
      if (std::getenv("MB_EXPECT_SHARED_PIXELS")) {
        const auto* device = dynamic_cast<SdlRenderDevice*>(&Platform::Current()->Device());
        ASSERT_TRUE(device && device->SharesPixelsWithServer());
      }
    }
    Renderer::SetCheckIncremental(true);
  }
  void TearDown() override {
    Renderer::SetCheckIncremental(false);
    UiTest::TearDown();
    if (GetParam() == Backend::kWindow) {
      Renderer::Reset();
      Platform::Install(CreateHeadlessPlatform(1920, 1080));
    }
  }

  SceneObject* Box(const std::string& name, Vec3 p, Vec3 s, std::shared_ptr<Material> m) {
    SceneObject* o = World::CreateObject(name);
    o->GetTransform()->SetPosition(p);
    o->GetTransform()->SetLocalScale(s);
    o->AddComponent<MeshFilter>()->SetPrimitive(PrimitiveType::Box);
    o->AddComponent<MeshRenderer>()->material = std::move(m);
    return o;
  }

  // The main camera looking down on the room from the corner, as the game's rooms are seen.
  static Camera* RoomCamera() {
    SceneObject* o = World::CreateObject("Camera");
    auto* cam = o->AddComponent<Camera>();
    cam->isMain = true;
    o->GetTransform()->SetRotation(Math::Euler(40, 45, 0));
    o->GetTransform()->SetPosition(o->GetTransform()->Rotation() * Vec3(0, 0, -22));
    return cam;
  }

  // A frame, checked against a whole redraw.
  Renderer::Stats Step() {
    Frames(1);
    const Renderer::Stats stats = Renderer::LastStats();
    EXPECT_EQ(stats.mismatchedPixels, 0) << "frame " << ++_frame;
    if (GetParam() == Backend::kWindow) {
      EXPECT_EQ(stats.unpresentedPixels, 0) << "frame " << _frame;
    }
    return stats;
  }

  int _frame = 0;
};

TEST_P(IncrementalDrawTest, EveryFrameEqualsAWholeRedraw) {
  SceneObject* camObject = World::CreateObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->isMain = true;
  cam->fieldOfView = 40;
  camObject->GetTransform()->SetRotation(Math::Euler(40, 45, 0));
  camObject->GetTransform()->SetPosition(camObject->GetTransform()->Rotation() * Vec3(0, 0, -22));
  Box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  Box("Crate", {-3, 1, -2}, {2, 2, 2}, Material::Create({1, 1, 1, 1}, Stripes(32, 32, {200, 90, 40, 255}), {2, 2}));
  SceneObject* walker = Box("Walker", {2, 0.5f, 2}, {1, 1, 1}, Material::Create({0.3f, 0.4f, 0.9f, 1}));
  SceneObject* sign = World::CreateObject("Sign");
  sign->GetTransform()->SetPosition({3, 1.5f, -3});
  sign->GetTransform()->SetRotation(camObject->GetTransform()->Rotation());
  sign->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(Stripes(100, 60, {250, 250, 250, 255}));

  SceneObject* canvas = MakeCanvas();
  auto* dim = MakeBox(canvas, "Dim", {0, 0}, {1920, 1080}, Vec4(0, 0, 0, 0.3f))->GetComponent<Image>();
  auto* panel = MakeBox(canvas, "Panel", {500, 300}, {700, 420})->GetComponent<Image>();
  panel->sprite = Sprite::Create(Stripes(50, 30, {240, 200, 120, 255}));
  SceneObject* marker = MakeBox(canvas, "Marker", {100, 100}, {37, 41}, Vec4(1, 0.2f, 0.2f, 0.8f));
  SceneObject* scroll = MakeBox(canvas, "Scroll", {1300, 200}, {400, 300}, Vec4(0.9f, 0.9f, 0.95f, 1));
  scroll->AddComponent<RectMask2D>();
  SceneObject* row = MakeBox(scroll, "Row", {0, 0}, {400, 500});
  row->GetComponent<Image>()->sprite = Sprite::Create(Stripes(40, 50, {60, 120, 200, 255}));
  auto* rowRt = dynamic_cast<RectTransform*>(row->GetTransform());
  auto* markerRt = dynamic_cast<RectTransform*>(marker->GetTransform());

  Step();
  // Nothing moves: nothing is drawn.
  EXPECT_EQ(Step().redrawnPixels, 0);
  // A small element moving over the dim, the panel and the 3D view draws only around itself.
  for (int i = 0; i < 12; ++i) {
    markerRt->anchoredPosition += Vec2(53.3f, 21.7f);
    EXPECT_LT(Step().redrawnPixels, 1920 * 1080 / 20);
  }
  // A piece walking in the 3D view, behind the translucent layers.
  for (int i = 0; i < 8; ++i) {
    walker->GetTransform()->SetPosition(walker->GetTransform()->Position() + Vec3(-0.45f, 0, -0.3f));
    Step();
  }
  // Scrolling inside a clip, a panel fading, the panel growing (scaled picture copies) and the
  // dim going away.
  for (int i = 0; i < 6; ++i) {
    rowRt->anchoredPosition += Vec2(0, 17.5f);
    panel->color.a = 1.0f - 0.12f * static_cast<float>(i);
    dynamic_cast<RectTransform*>(panel->GetTransform())->sizeDelta += Vec2(13.7f, 9.1f);
    Step();
  }
  dim->Owner()->SetActive(false);
  Step();
  // The camera turning moves every face of the view.
  camObject->GetTransform()->SetRotation(Math::Euler(42, 47, 0));
  EXPECT_GT(Step().viewRedrawnPixels, 1920LL * 1080 / 3);
  EXPECT_EQ(Step().redrawnPixels, 0);
}

// The faces of a piece are kept from frame to frame while nothing they are made from changes;
// each change below must reach the picture exactly as a whole redraw draws it, and a frame after
// it draws nothing again.
TEST_P(IncrementalDrawTest, KeptFacesFollowEverythingTheyAreMadeFrom) {
  Camera* cam = RoomCamera();
  // A second, smaller view of the same pieces in a corner of the screen.
  SceneObject* insetObject = World::CreateObject("Inset");
  auto* inset = insetObject->AddComponent<Camera>();
  inset->depth = 1;
  inset->rect = Vec4(0.7f, 0.05f, 0.25f, 0.3f);
  insetObject->GetTransform()->SetRotation(Math::Euler(60, -30, 0));
  insetObject->GetTransform()->SetPosition(insetObject->GetTransform()->Rotation() * Vec3(0, 0, -18));
  Box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  // A piece of two boxes under a parent, and a piece with a mesh made in code.
  SceneObject* chair = World::CreateObject("Chair");
  chair->GetTransform()->SetPosition({-2, 0, 1});
  auto paint = Material::Create({1, 1, 1, 1}, Stripes(32, 32, {200, 90, 40, 255}), {2, 1});
  Box("Seat", {-2, 0.5f, 1}, {1.5f, 0.3f, 1.5f}, paint)->GetTransform()->SetParent(chair->GetTransform());
  SceneObject* back = Box("Back", {-2, 1.2f, 1.6f}, {1.5f, 1.2f, 0.3f}, Material::Create({0.8f, 0.3f, 0.3f, 1}));
  back->GetTransform()->SetParent(chair->GetTransform());
  SceneObject* ramp = Box("Ramp", {3, 0.5f, -1}, {2, 1, 2}, Material::Create({0.3f, 0.5f, 0.9f, 1}));
  auto shape = std::make_shared<Mesh>(*Mesh::Box());
  ramp->GetComponent<MeshFilter>()->mesh = shape;

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"the parent moves", [&] { chair->GetTransform()->SetPosition({-1.4f, 0, 1.3f}); }},
      {"the parent turns", [&] { chair->GetTransform()->SetRotation(Math::Euler(0, 25, 0)); }},
      {"a material's colour", [&] { back->GetComponent<MeshRenderer>()->material->color = {0.2f, 0.8f, 0.3f, 1}; }},
      {"a texture's repeat", [&] { paint->mainTextureScale = {3, 2}; }},
      {"a mesh made in code changes in place", [&] { shape->faces[5].corners[1].y += 0.6f; }},
      {"another mesh", [&] { ramp->GetComponent<MeshFilter>()->SetPrimitive(PrimitiveType::Quad); }},
      {"a piece switched off", [&] { back->GetComponent<MeshRenderer>()->SetEnabled(false); }},
      {"and on again", [&] { back->GetComponent<MeshRenderer>()->SetEnabled(true); }},
      {"the sun", [&] { Renderer::SetLightDirection({-0.5f, -0.7f, 0.2f}); }},
      {"the ambient light", [&] { Renderer::SetAmbient(0.6f); }},
      {"the field of view", [&] { cam->fieldOfView = 52; }},
      {"the inset camera moves", [&] { insetObject->GetTransform()->SetPosition({4, 12, -10}); }},
      {"the inset camera goes", [&] { inset->SetEnabled(false); }},
  };
  Step();
  EXPECT_EQ(Step().redrawnPixels, 0);
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    EXPECT_GT(Step().viewRedrawnPixels, 0);
    EXPECT_EQ(Step().redrawnPixels, 0);
  }
}

// Pieces moving while the cameras and the other pieces stay are drawn from the last frame's
// painter's order: a piece passing behind and in front of others, two pieces at once (one of
// them under a parent), a piece along a textured face square to the camera (drawn as a scaled
// copy), and under a second, smaller camera. A frame that changes what is drawn (a piece
// switched off, the camera moving) is recorded whole again and compared with the last frame
// drawn from the order; the next move takes the order again.
TEST_P(IncrementalDrawTest, MovingPiecesAreDrawnFromTheKeptOrder) {
  SceneObject* camObject = World::CreateObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->isMain = true;
  camObject->GetTransform()->SetPosition({0, 3, -16});
  SceneObject* insetObject = World::CreateObject("Inset");
  auto* inset = insetObject->AddComponent<Camera>();
  inset->depth = 1;
  inset->rect = Vec4(0.65f, 0.6f, 0.3f, 0.35f);
  insetObject->GetTransform()->SetRotation(Math::Euler(50, 30, 0));
  insetObject->GetTransform()->SetPosition(insetObject->GetTransform()->Rotation() * Vec3(0, 0, -18));
  Box("Floor", {0, -0.25f, 0}, {14, 0.5f, 14}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  Box("Wall", {0, 2, 3}, {6, 4, 0.5f}, Material::Create({1, 1, 1, 1}, Stripes(40, 30, {90, 160, 220, 255})));
  Box("Crate", {-2, 0.75f, -1}, {1.5f, 1.5f, 1.5f}, Material::Create({0.9f, 0.6f, 0.3f, 1}));
  SceneObject* walker = Box("Walker", {-5, 0.5f, -4}, {1, 1, 1}, Material::Create({0.3f, 0.4f, 0.9f, 1}));
  SceneObject* cart = World::CreateObject("Cart");
  SceneObject* load = Box("Load", {4, 0.4f, 0}, {0.8f, 0.8f, 0.8f}, Material::Create({0.8f, 0.2f, 0.5f, 1}));
  load->GetTransform()->SetParent(cart->GetTransform());
  SceneObject* lamp = Box("Lamp", {3, 0.5f, -3}, {0.6f, 1, 0.6f}, Material::Create({0.95f, 0.9f, 0.4f, 1}));

  Step();
  EXPECT_EQ(Step().redrawnPixels, 0);
  const auto moveBoth = [&](int steps, Vec3 walk, Vec3 roll) {
    for (int i = 0; i < steps; ++i) {
      walker->GetTransform()->SetPosition(walker->GetTransform()->Position() + walk);
      cart->GetTransform()->SetPosition(cart->GetTransform()->Position() + roll);
      const Renderer::Stats stats = Step();
      EXPECT_TRUE(stats.viewFromKeptOrder) << "frame " << _frame;
      EXPECT_GT(stats.viewRedrawnPixels, 0) << "frame " << _frame;
      EXPECT_LT(stats.viewRedrawnPixels, 1920LL * 1080 / 4) << "frame " << _frame;
    }
  };
  // Past the crate and up to the wall, the cart rolling behind the lamp.
  moveBoth(10, {0.5f, 0, 0.6f}, {-0.35f, 0, -0.4f});
  // Along the wall's face and through the wall.
  moveBoth(6, {0.45f, 0, 0.2f}, {0, 0, 0.5f});
  EXPECT_EQ(Step().redrawnPixels, 0);
  lamp->GetComponent<MeshRenderer>()->SetEnabled(false);
  EXPECT_FALSE(Step().viewFromKeptOrder);
  moveBoth(3, {-0.6f, 0, -0.5f}, {0.3f, 0, 0});
  lamp->GetComponent<MeshRenderer>()->SetEnabled(true);
  walker->GetTransform()->SetPosition(walker->GetTransform()->Position() + Vec3(0.4f, 0, 0));
  Step();
  moveBoth(2, {0.4f, 0, 0.4f}, {0, 0, -0.3f});
  camObject->GetTransform()->SetPosition({0.5f, 3, -16});
  EXPECT_FALSE(Step().viewFromKeptOrder);
  moveBoth(2, {0.3f, 0, -0.6f}, {0.2f, 0, 0.2f});
  // The camera stops drawing a layer, then a piece moves onto it.
  cam->cullingMask = ~(1u << 5);
  moveBoth(1, {0.2f, 0, 0}, {0, 0, 0.2f});
  lamp->SetLayer(5);
  EXPECT_FALSE(Step().viewFromKeptOrder);
  moveBoth(2, {0.2f, 0, 0}, {0, 0, 0.2f});
  // The load goes onto a hitch of its cart, a change of the hierarchy that leaves the pieces drawn
  // and their order as they were: it follows the hitch from then on.
  SceneObject* hitch = World::CreateObject("Hitch");
  hitch->GetTransform()->SetParent(cart->GetTransform());
  load->GetTransform()->SetParent(hitch->GetTransform());
  for (int i = 0; i < 3; ++i) {
    hitch->GetTransform()->SetLocalPosition(hitch->GetTransform()->LocalPosition() + Vec3(0.3f, 0, 0.2f));
    cart->GetTransform()->SetPosition(cart->GetTransform()->Position() + Vec3(0, 0, -0.4f));
    EXPECT_TRUE(Step().viewFromKeptOrder) << "frame " << _frame;
  }
}

// A piece moving in place (an idle character) is drawn over a small picture of what lies
// before it in the painter's order; the picture is made again when a piece it holds changes,
// when the moving piece leaves it, and when the view is recorded whole.
TEST_P(IncrementalDrawTest, APieceMovingInPlaceIsDrawnOverAKeptPatch) {
  Camera* cam = RoomCamera();
  SceneObject* camObject = cam->Owner();
  SceneObject* floor = Box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12},
                           Material::Create({1, 1, 1, 1}, Stripes(32, 32, {120, 160, 90, 255}), {3, 3}));
  SceneObject* crate = Box("Crate", {0.5f, 0.6f, 1.2f}, {1.2f, 1.2f, 1.2f}, Material::Create({0.9f, 0.6f, 0.3f, 1}));
  SceneObject* idler = Box("Idler", {0, 0.5f, 0}, {0.8f, 1, 0.8f}, Material::Create({0.3f, 0.4f, 0.9f, 1}));
  Box("Front", {-1.2f, 0.4f, -1.2f}, {0.6f, 0.8f, 0.6f}, Material::Create({0.8f, 0.3f, 0.5f, 1}));
  // Small and just behind the idler, within its patch.
  SceneObject* pebble = Box("Pebble", {0.45f, 0.1f, 0.45f}, {0.2f, 0.2f, 0.2f}, Material::Create({0.9f, 0.9f, 0.2f, 1}));

  Step();
  int sway = 0;
  const auto idle = [&](int frames) {
    int fromPatch = 0;
    for (int i = 0; i < frames; ++i) {
      idler->GetTransform()->SetLocalScale({0.8f, 1.0f + 0.03f * static_cast<float>(++sway % 3), 0.8f});
      const Renderer::Stats stats = Step();
      EXPECT_TRUE(stats.viewFromKeptOrder) << "frame " << _frame;
      if (stats.viewPatchFaces > 0) ++fromPatch;
    }
    return fromPatch;
  };
  // Made in the first frame, used in the others.
  EXPECT_EQ(idle(5), 4);
  // A piece the patch holds (the floor, behind) changes under the moving one: drawn again
  // wholly, too large for a patch, which the next frame makes again.
  floor->GetComponent<MeshRenderer>()->material->color = {0.8f, 0.9f, 1, 1};
  EXPECT_EQ(idle(4), 2);
  // A piece the patch holds changes where the patch lies: it is made again at once.
  pebble->GetComponent<MeshRenderer>()->material->color = {0.2f, 0.9f, 0.9f, 1};
  EXPECT_EQ(idle(3), 2);
  // A piece beside it moves a little, and the idler steps out of its patch.
  crate->GetTransform()->SetPosition({0.55f, 0.6f, 1.2f});
  EXPECT_EQ(idle(3), 2);
  idler->GetTransform()->SetPosition({2.5f, 0.5f, -2});
  EXPECT_EQ(idle(3), 2);
  // The view recorded whole (the camera moved) goes without its patch, and makes it again.
  camObject->GetTransform()->SetPosition(camObject->GetTransform()->Position() + Vec3(0.2f, 0, 0));
  EXPECT_FALSE(Step().viewFromKeptOrder);
  EXPECT_EQ(idle(3), 2);
}

// A full-screen layer fading over a still screen: the commands under it are drawn once into a
// picture of their own and copied from it while only the layer changes; a change under the
// layer (the 3D view, a panel) is drawn again from the commands, and the picture follows.
TEST_P(IncrementalDrawTest, AFadeOverAStillScreenDrawsWhatIsUnderItOnce) {
  RoomCamera();
  Box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  SceneObject* walker = Box("Walker", {2, 0.5f, 2}, {1, 1, 1}, Material::Create({0.3f, 0.4f, 0.9f, 1}));
  SceneObject* canvas = MakeCanvas();
  auto* panel = MakeBox(canvas, "Panel", {500, 300}, {700, 420})->GetComponent<Image>();
  panel->sprite = Sprite::Create(Stripes(50, 30, {240, 200, 120, 255}));
  SceneObject* label = MakeBox(canvas, "Label", {600, 350}, {200, 60}, Vec4(0.2f, 0.3f, 0.8f, 1));
  // The fade: a translucent full-screen picture (tinted copies) and a dim fill above it.
  auto* veil = MakeBox(canvas, "Veil", {0, 0}, {1920, 1080})->GetComponent<Image>();
  veil->sprite = Sprite::Create(Stripes(1920, 1080, {250, 250, 250, 255}));
  auto* dim = MakeBox(canvas, "Dim", {0, 0}, {1920, 1080}, Vec4(0, 0, 0, 0.1f))->GetComponent<Image>();

  Step();
  int fromPicture = 0;
  for (int i = 1; i <= 6; ++i) {
    veil->color.a = 1.0f - 0.1f * static_cast<float>(i);
    dim->color.a = 0.05f * static_cast<float>(i);
    const Renderer::Stats stats = Step();
    EXPECT_EQ(stats.redrawnPixels, 1920LL * 1080);
    if (stats.backdropCommands > 0) ++fromPicture;
  }
  // Every frame but the first of the fade copies what is under the veil.
  EXPECT_GE(fromPicture, 5);
  // Under the fade the panel's label moves, then a piece walks in the 3D view.
  for (int i = 0; i < 3; ++i) {
    dynamic_cast<RectTransform*>(label->GetTransform())->anchoredPosition += Vec2(31.5f, 7.25f);
    veil->color.a -= 0.03f;
    Step();
  }
  for (int i = 0; i < 3; ++i) {
    walker->GetTransform()->SetPosition(walker->GetTransform()->Position() + Vec3(-0.45f, 0, -0.3f));
    veil->color.a -= 0.03f;
    EXPECT_EQ(Step().backdropCommands, 0);
  }
  veil->color.a -= 0.05f;
  EXPECT_GT(Step().backdropCommands, 0);
  EXPECT_EQ(Renderer::HeldPictureCount(), 2);
  veil->Owner()->SetActive(false);
  dim->Owner()->SetActive(false);
  Step();
  EXPECT_EQ(Step().redrawnPixels, 0);
  // The fade is over: its picture goes, the 3D view's target stays.
  EXPECT_EQ(Renderer::HeldPictureCount(), 1);
}

// A screen of the interface alone draws without a target for the 3D view; a camera that starts
// drawing gets one, and it goes some frames after the last camera stopped. A camera that comes
// back finds the view drawn whole again, whatever moved while it was away.
TEST_P(IncrementalDrawTest, TheViewsTargetIsHeldOnlyWhileACameraDraws) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* marker = MakeBox(canvas, "Marker", {100, 100}, {60, 40}, Vec4(0.9f, 0.3f, 0.2f, 0.7f));
  auto* markerRt = dynamic_cast<RectTransform*>(marker->GetTransform());
  for (int i = 0; i < 3; ++i) {
    markerRt->anchoredPosition += Vec2(40, 10);
    Step();
    EXPECT_EQ(Renderer::HeldPictureCount(), 0);
  }

  SceneObject* camObject = World::CreateObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->isMain = true;
  // Cleared to the colour of a screen without cameras, so that only the faces tell the two apart.
  cam->backgroundColor = Vec4(0, 0, 0, 1);
  camObject->GetTransform()->SetRotation(Math::Euler(40, 45, 0));
  camObject->GetTransform()->SetPosition(camObject->GetTransform()->Rotation() * Vec3(0, 0, -22));
  Box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  SceneObject* walker = Box("Walker", {2, 0.5f, 2}, {1, 1, 1}, Material::Create({0.3f, 0.4f, 0.9f, 1}));
  Step();
  EXPECT_EQ(Renderer::HeldPictureCount(), 1);

  // Away for two frames, while the piece moves and the camera looks elsewhere: the target is
  // kept but no longer shows the view.
  camObject->SetActive(false);
  for (int i = 0; i < 2; ++i) {
    walker->GetTransform()->SetPosition(walker->GetTransform()->Position() + Vec3(-1.5f, 0, -1));
    camObject->GetTransform()->SetPosition(camObject->GetTransform()->Position() + Vec3(4, 0, -4));
    Step();
  }
  EXPECT_EQ(Renderer::HeldPictureCount(), 1);
  camObject->SetActive(true);
  Step();
  EXPECT_EQ(Step().redrawnPixels, 0);

  // Away for good: the target goes, and the interface goes on drawing only what changes.
  camObject->SetActive(false);
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(Renderer::HeldPictureCount(), 0);
  markerRt->anchoredPosition += Vec2(40, 10);
  EXPECT_LT(Step().redrawnPixels, 1920 * 1080 / 20);
  camObject->SetActive(true);
  Step();
  EXPECT_EQ(Renderer::HeldPictureCount(), 1);
}

TEST_P(IncrementalDrawTest, WholeFramesWhenSwitchedOff) {
  SceneObject* canvas = MakeCanvas();
  MakeBox(canvas, "Box", {10, 10}, {100, 100}, Vec4(0.2f, 0.5f, 0.9f, 1));
  Renderer::SetIncremental(false);
  Frames(2);
  EXPECT_EQ(Renderer::LastStats().redrawnPixels, 1920LL * 1080);
  Renderer::SetIncremental(true);
  Frames(2);
  EXPECT_EQ(Renderer::LastStats().redrawnPixels, 0);
}

// A window made another size gets a new surface: the frame after it is drawn and handed to the
// window whole at the new size, and the frames after that only where they change again. The
// height stays, so the boxes (placed from the lower left) draw where they drew before and only
// the lost surface tells the frame to be drawn whole.
class ResizedWindowTest : public IncrementalDrawTest {};

TEST_P(ResizedWindowTest, IsDrawnWholeOnItsNewSurface) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* marker = MakeBox(canvas, "Marker", {100, 100}, {60, 40}, Vec4(0.9f, 0.3f, 0.2f, 0.7f));
  MakeBox(canvas, "Panel", {300, 200}, {500, 300}, Vec4(0.2f, 0.5f, 0.9f, 1));
  Step();
  EXPECT_EQ(Step().redrawnPixels, 0);
  SDL_Window* window = SDL_GetKeyboardFocus();
  for (Uint32 id = 1; !window && id < 64; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 1600, 1080);
  EXPECT_EQ(Step().redrawnPixels, 1600LL * 1080);
  EXPECT_EQ(Platform::Current()->Device().Width(), 1600);
  EXPECT_EQ(Step().redrawnPixels, 0);
  dynamic_cast<RectTransform*>(marker->GetTransform())->anchoredPosition += Vec2(40, 10);
  EXPECT_LT(Step().redrawnPixels, 1600 * 1080 / 20);
}

INSTANTIATE_TEST_SUITE_P(Screens, IncrementalDrawTest, ::testing::Values(Backend::kOffscreen, Backend::kWindow),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::kWindow ? "WindowSurface" : "Offscreen";
                         });
INSTANTIATE_TEST_SUITE_P(WindowSurface, ResizedWindowTest, ::testing::Values(Backend::kWindow));

}  // namespace
}  // namespace Engine::Testing
