// Golden images with the pinned software renderer: the interface (Korean text in several sizes and
// colours, wrapped text, buttons in their states, a clipped scroll view, filled and sprite images)
// and a 3D scene of boxes from a quarter view. Output must match byte for byte. To refresh the
// pictures after an intended change: MB_UPDATE_GOLDEN=1 ./engine_render_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/platform/image_io.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

namespace fs = std::filesystem;

// MB_SOURCE_DIR names the root of the source tree. When it is unset the path is relative to the
// working directory, so the tests must then be started from that root to find the pictures.
fs::path GoldenDir() {
  const char* src = std::getenv("MB_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/engine/render/golden";
}

// Integer division gives each pixel its cell column and row, and an odd sum takes a. With cell 8,
// pixel (9, 0) gives 1 + 0 and takes a, while the corner cell gives 0 and takes b.
std::shared_ptr<Texture> Checker(int size, int cell, Color32 a, Color32 b) {
  PixelImage img;
  img.width = img.height = size;
  // The cast comes first so that the whole product is worked out in std::size_t rather than int.
  img.rgba.resize(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const Color32 c = ((x / cell + y / cell) % 2) ? a : b;
      const std::size_t i = (static_cast<std::size_t>(y) * size + x) * 4;
      img.rgba[i] = c.r;
      img.rgba[i + 1] = c.g;
      img.rgba[i + 2] = c.b;
      img.rgba[i + 3] = c.a;
    }
  return std::make_shared<Texture>(std::move(img));
}

class GoldenTest : public UiTest {
 protected:
  // A failed ASSERT leaves only this function, not the test that called it, so the tests call it
  // as their last step.
  void ExpectGolden(const std::string& name) {
    const PixelImage frame = Renderer::CaptureFrame();
    ASSERT_FALSE(frame.Empty());
    const fs::path file = GoldenDir() / (name + ".png");
    const char* update = std::getenv("MB_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the picture; any other value still compares. This branch
    // returns before the comparison, so an updating run checks only that a frame was captured and
    // saved.
    if (update && std::string(update) == "1") {
      fs::create_directories(file.parent_path());
      ASSERT_TRUE(ImageIO::SavePng(frame, file));
      return;
    }
    std::string error;
    auto golden = ImageIO::Load(file, &error);
    ASSERT_TRUE(golden) << file << " is missing (" << error << "); create it with MB_UPDATE_GOLDEN=1";
    // The sizes must agree before the loop below, which uses offsets from the frame to index the
    // golden picture as well.
    ASSERT_EQ(golden->width, frame.width);
    ASSERT_EQ(golden->height, frame.height);
    long differing = 0;
    // Steps a whole RGBA pixel at a time, so a pixel wrong in all four channels counts once. There
    // is no tolerance: a difference of 1 in one channel counts.
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
      if (std::memcmp(&frame.rgba[i], &golden->rgba[i], 4) != 0) ++differing;
    if (differing) {
      // The failing picture goes to the temporary directory under another name, which leaves the
      // golden file as it was for comparing the two.
      const fs::path actual = fs::temp_directory_path() / (name + ".actual.png");
      ImageIO::SavePng(frame, actual);
      ADD_FAILURE() << differing << " pixels differ from " << file << "; this run's picture is " << actual;
    }
  }
};

Text* Label(SceneObject* parent, const std::string& name, Vec2 at, Vec2 size, const std::string& text, int fontSize,
            Vec4 color, TextAnchor anchor = TextAnchor::UpperLeft) {
  SceneObject* o = UiTest::MakeBox(parent, name, at, size, Vec4(1), false);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = anchor;
  return t;
}

TEST_F(GoldenTest, Interface) {
  SceneObject* canvas = MakeCanvas();
  MakeBox(canvas, "Background", {0, 0}, {1920, 1080}, Vec4(0.96f, 0.95f, 0.90f, 1));
  const Vec4 ink(0.12f, 0.12f, 0.16f, 1);
  Label(canvas, "Small", {60, 960}, {900, 60}, "작은 글씨 24 — 가나다라마바사", 24, ink);
  Label(canvas, "Medium", {60, 880}, {900, 70}, "중간 글씨 40 <color=#d03030ff>빨강</color> <color=green>초록</color>", 40, ink);
  Label(canvas, "Large", {60, 770}, {900, 100}, "큰 글씨 64", 64, Vec4(0.2f, 0.35f, 0.75f, 1));
  Label(canvas, "Faded", {60, 700}, {900, 60}, "반투명 글씨", 40, Vec4(0, 0, 0, 0.4f));
  MakeBox(canvas, "WrapBox", {60, 360}, {520, 320}, Vec4(1, 1, 1, 1));
  // The text box sits 10 inside WrapBox on every side: 60 + 10 and 360 + 10 for the corner, 520 -
  // 20 and 320 - 20 for the size.
  Label(canvas, "Wrapped", {70, 370}, {500, 300},
        "문제를 풀면 블록을 얻어요. 블록을 모아서 멋진 가구를 만들고, 집 안에 배치해 보세요! "
        "Long words wrap too.",
        32, ink);
  Label(canvas, "Centred", {600, 360}, {400, 320}, "가운데\n정렬", 48, ink, TextAnchor::MiddleCenter);

  const char* names[] = {"기본", "올림", "누름", "끔"};
  Button* buttons[4];
  for (int i = 0; i < 4; ++i) {
    // Buttons start at x = 1100, 1300, 1500 and 1700. Each is 180 wide, which leaves gaps of 20.
    SceneObject* b = MakeBox(canvas, std::string("Button") + std::to_string(i), {1100.0f + i * 200.0f, 860}, {180, 90},
                             Vec4(0.25f, 0.45f, 0.8f, 1));
    buttons[i] = b->AddComponent<Button>();
    buttons[i]->colors.highlightedColor = Vec4(0.8f, 0.9f, 1, 1);
    buttons[i]->colors.pressedColor = Vec4(0.5f, 0.5f, 0.5f, 1);
    Label(b, "Text", {0, 0}, {180, 90}, names[i], 36, Vec4(1), TextAnchor::MiddleCenter);
  }
  buttons[3]->interactable = false;
  // Press the third button, then slide onto the second while holding: one stays pressed, the
  // other is highlighted.
  MoveTo({1590, 905});
  // (1590, 905) is the centre of buttons[2], which spans 1500 to 1680 and 860 to 950; x = 1390 is
  // the centre of buttons[1]. Moving a button means moving these points too. No release follows,
  // so the press is still held when the picture is taken.
  Press({1590, 905});
  MoveTo({1390, 905});

  SceneObject* scroll = MakeBox(canvas, "Scroll", {1100, 300}, {500, 460}, Vec4(0.85f, 0.88f, 0.92f, 1));
  scroll->AddComponent<RectMask2D>();
  auto* sr = scroll->AddComponent<ScrollRect>();
  sr->horizontal = false;
  // Without inertia the list cannot drift during the frames that run before the capture.
  sr->inertia = false;
  SceneObject* content = CreateUiObject("Content", scroll);
  auto* crt = dynamic_cast<RectTransform*>(content->GetTransform());
  // Both anchors lie on the top edge and span its width, so a zero sizeDelta makes the content as
  // wide as the scroll box. With the pivot at the top, it grows downwards as rows are added.
  crt->anchorMin = Vec2(0, 1);
  crt->anchorMax = Vec2(1, 1);
  crt->pivot = Vec2(0.5f, 1);
  crt->sizeDelta = Vec2(0, 0);
  auto* column = content->AddComponent<VerticalLayoutGroup>();
  column->padding = RectOffset{10, 10, 10, 10};
  column->spacing = 10;
  column->childForceExpandHeight = false;
  // Takes the height from the rows: 10 * 80, plus 9 gaps of 10, plus 20 of padding, is 910. That
  // is more than the 460 of the box, so there is something to scroll and clip.
  content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
  for (int i = 1; i <= 10; ++i) {
    SceneObject* row = CreateUiObject("Row", content);
    row->AddComponent<LayoutElement>()->preferredHeight = 80;
    row->AddComponent<Image>()->color = i % 2 ? Vec4(1, 1, 1, 1) : Vec4(0.95f, 0.9f, 0.75f, 1);
    Label(row, "Text", {0, 0}, {0, 0}, std::to_string(i) + "번째 줄", 30, ink, TextAnchor::MiddleCenter);
    auto* lrt = dynamic_cast<RectTransform*>(row->Child(0)->GetTransform());
    // The label was made with no size; stretching its anchors over the row lets it follow whatever
    // size the layout gives the row.
    lrt->anchorMin = Vec2(0);
    lrt->anchorMax = Vec2(1);
    lrt->sizeDelta = Vec2(0);
  }
  sr->content = Ref<RectTransform>(crt);
  // The content has no height until the layout has run, and a normalised position only has meaning
  // against that height, so the rebuild comes before the scroll position is set.
  LayoutRebuilder::ForceRebuildLayoutImmediate(dynamic_cast<RectTransform*>(scroll->GetTransform()));
  sr->SetNormalizedPosition({0, 0.35f});

  auto* fill = MakeBox(canvas, "Fill", {60, 200}, {520, 50}, Vec4(0.95f, 0.6f, 0.2f, 1))->GetComponent<Image>();
  fill->type = ImageType::Filled;
  fill->fillAmount = 0.6f;
  auto* pic = MakeBox(canvas, "Picture", {640, 120}, {300, 200})->GetComponent<Image>();
  pic->sprite = Sprite::Create(Checker(64, 8, {40, 40, 40, 255}, {230, 200, 60, 255}));
  // The square picture keeps its shape in the 300 by 200 box, so it is drawn 200 by 200 instead of
  // stretched.
  pic->preserveAspect = true;
  auto* group = MakeBox(canvas, "Grouped", {60, 60}, {520, 100}, Vec4(0.2f, 0.6f, 0.3f, 1));
  // The group's alpha acts on the box and on the label placed under it below.
  group->AddComponent<CanvasGroup>()->alpha = 0.5f;
  Label(group, "Text", {0, 0}, {520, 100}, "그룹 투명도 절반", 40, Vec4(1), TextAnchor::MiddleCenter);
  // Long enough for the buttons' colour fades to end.
  Frames(10);
  ExpectGolden("interface");
}

TEST_F(GoldenTest, BoxesFromAQuarterView) {
  SceneObject* camObject = World::CreateObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->isMain = true;
  cam->fieldOfView = 40;
  cam->backgroundColor = Vec4(0.7f, 0.82f, 0.95f, 1);
  camObject->GetTransform()->SetRotation(Math::Euler(40, 45, 0));
  // Backing off 22 along the camera's own forward axis makes it look straight at the origin. The
  // rotation is read here, so it has to be set first.
  camObject->GetTransform()->SetPosition(camObject->GetTransform()->Rotation() * Vec3(0, 0, -22));
  auto box = [](const std::string& name, Vec3 p, Vec3 s, std::shared_ptr<Material> m) {
    SceneObject* o = World::CreateObject(name);
    o->GetTransform()->SetPosition(p);
    o->GetTransform()->SetLocalScale(s);
    o->AddComponent<MeshFilter>()->SetPrimitive(PrimitiveType::Box);
    o->AddComponent<MeshRenderer>()->material = std::move(m);
    return o;
  };
  // Centred at -0.25 and 0.5 thick, the floor has its top at y = 0, so a box centred at half its
  // height stands on it.
  box("Floor", {0, -0.25f, 0}, {12, 0.5f, 12}, Material::Create({0.55f, 0.7f, 0.45f, 1}));
  auto checker = Checker(32, 8, {200, 120, 60, 255}, {240, 220, 180, 255});
  box("Crate", {-3, 1, -2}, {2, 2, 2}, Material::Create({1, 1, 1, 1}, checker, {2, 2}));
  for (int i = 0; i < 8; ++i) {
    // Heights repeat every four boxes: 0.5, 0.85, 1.2, 1.55. The depth below repeats every three,
    // so boxes of equal height fall in different rows.
    const float h = 0.5f + 0.35f * static_cast<float>(i % 4);
    SceneObject* o = box("Box" + std::to_string(i), {-4.5f + 1.5f * i, h * 0.5f, 3.0f - (i % 3) * 1.5f}, {1, h, 1},
                         Material::Create({0.3f + 0.08f * i, 0.4f, 0.9f - 0.08f * i, 1}));
    o->GetTransform()->SetEulerAngles({0, 15.0f * i, 0});
  }
  // Something close enough to be cut by the near plane, and a flat sprite standing in the scene.
  Transform* ct = camObject->GetTransform();
  // The rod is 3 long and centred 1.2 ahead of the camera, so once turned to the camera's rotation
  // it runs from 0.3 behind the eye to 2.7 in front, and the near plane must cut it.
  SceneObject* rod = box("Near", ct->Position() + ct->Forward() * 1.2f + ct->Right() * 0.5f - ct->Up() * 0.3f,
                         {0.3f, 0.3f, 3}, Material::Create({0.9f, 0.2f, 0.2f, 1}));
  rod->GetTransform()->SetRotation(ct->Rotation());
  SceneObject* sprite = World::CreateObject("Sign");
  sprite->GetTransform()->SetPosition({3, 1.5f, -3});
  // Sharing the camera's rotation keeps the flat sprite square to the view.
  sprite->GetTransform()->SetRotation(camObject->GetTransform()->Rotation());
  sprite->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(Checker(100, 25, {255, 255, 255, 255}, {30, 30, 90, 255}));
  Frames(1);
  const auto stats = Renderer::LastStats();
  EXPECT_GT(stats.culled, 0);  // back faces are skipped
  ExpectGolden("boxes");
}

// Compares two captures of one unchanged scene within the same process, with no frame advanced
// between them. It reads no golden file, so a refresh of the pictures does not affect it.
TEST_F(GoldenTest, HeadlessOutputIsIdenticalRunToRun) {
  SceneObject* canvas = MakeCanvas();
  Label(canvas, "T", {100, 100}, {800, 200}, "같은 그림 <color=red>두 번</color>", 60, Vec4(0, 0, 0, 1));
  const PixelImage a = Renderer::CaptureFrame();
  const PixelImage b = Renderer::CaptureFrame();
  EXPECT_EQ(a.rgba, b.rgba);
}

}  // namespace
}  // namespace Engine::Testing
