// Rect transforms at corners, centres and stretched; layout groups with padding and spacing; the
// content size fitter; and world positions that are current right after a change.
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

class LayoutTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas();
    // A 400 x 200 parent with its lower-left corner at (100, 100) on the screen.
    parent = MakeBox(canvas, "Parent", {100, 100}, {400, 200});
  }
  RectTransform* Child(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchored, Vec2 sizeDelta) {
    SceneObject* o = CreateUiObject("Child", parent);
    auto* rt = dynamic_cast<RectTransform*>(o->GetTransform());
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = anchored;
    rt->sizeDelta = sizeDelta;
    return rt;
  }
  SceneObject* canvas = nullptr;
  SceneObject* parent = nullptr;
};

TEST_F(LayoutTest, AnchorsAndPivotsPlaceTheRectangleOnScreen) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Vec4 screen;  // expected screen rectangle x, y, w, h
    Vec3 position;  // expected world position (the pivot, in screen pixels)
  };
  const Case cases[] = {
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {250, 175, 100, 50}, {300, 200, 0}},
      {"lower left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {110, 120, 100, 50}, {110, 120, 0}},
      {"upper right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {390, 230, 100, 50}, {490, 280, 0}},
      {"upper left, pivot centre", {0, 1}, {0, 1}, {0.5f, 0.5f}, {50, -25}, {100, 50}, {100, 250, 100, 50}, {150, 275, 0}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 120, 380, 160}, {300, 200, 0}},
      {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 30}, {100, 265, 400, 30}, {300, 295, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* rt = Child(c.anchorMin, c.anchorMax, c.pivot, c.anchored, c.sizeDelta);
    const Vec4 r = rt->ScreenRect();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.screen[i], 1e-3f) << "component " << i;
    const Vec3 p = rt->Position();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.position[i], 1e-3f);
    World::DestroyImmediate(rt->Owner());
  }
}

TEST_F(LayoutTest, OffsetsAndPositionsStayConsistent) {
  RectTransform* rt = Child({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  EXPECT_EQ(rt->ScreenRect(), Vec4(110, 120, 360, 140));
  // Moving the parent moves the child at once; no layout pass is needed to read it.
  dynamic_cast<RectTransform*>(parent->GetTransform())->anchoredPosition += Vec2(5, 7);
  EXPECT_EQ(rt->ScreenRect(), Vec4(115, 127, 360, 140));
  // Setting a world position lands the pivot there.
  rt->SetPosition({300, 300, 0});
  EXPECT_NEAR(rt->Position().x, 300, 1e-3f);
  EXPECT_NEAR(rt->Position().y, 300, 1e-3f);
  // A canvas on a 960 x 540 screen scales by a half: the same rectangle covers half the pixels.
  Screen::SetSize(960, 540);
  EXPECT_NEAR(rt->ScreenRect().z, 180, 1e-3f);
  EXPECT_NEAR(dynamic_cast<RectTransform*>(canvas->GetTransform())->Size().x, 1920, 1e-3f);
}

TEST_F(LayoutTest, HorizontalAndVerticalGroupsHonourPaddingSpacingAndAlignment) {
  auto* group = parent->AddComponent<HorizontalLayoutGroup>();
  group->padding = RectOffset{10, 20, 5, 15};
  group->spacing = 8;
  group->childControlWidth = false;
  group->childControlHeight = true;
  group->childForceExpandWidth = false;
  group->childAlignment = TextAnchor::UpperLeft;
  std::vector<RectTransform*> kids;
  for (int w : {50, 70, 30}) kids.push_back(Child({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {static_cast<float>(w), 10}));
  LayoutRebuilder::ForceRebuildLayoutImmediate(dynamic_cast<RectTransform*>(parent->GetTransform()));
  // Left edges: 100 + 10, then + 50 + 8, then + 70 + 8; heights fill 200 - 5 - 15.
  const float lefts[] = {110, 168, 246};
  for (int i = 0; i < 3; ++i) {
    const Vec4 r = kids[i]->ScreenRect();
    EXPECT_NEAR(r.x, lefts[i], 1e-3f) << i;
    EXPECT_NEAR(r.w, 180, 1e-3f) << i;
    EXPECT_NEAR(r.y, 115, 1e-3f) << i;
  }

  // Vertical, centred, children controlled and expanded across the width.
  World::DestroyImmediate(group);
  for (auto* k : kids) k->sizeDelta.y = 10;  // the row made them full height
  auto* column = parent->AddComponent<VerticalLayoutGroup>();
  column->padding = RectOffset{10, 10, 10, 10};
  column->spacing = 10;
  column->childForceExpandHeight = false;
  column->childControlHeight = false;
  column->childAlignment = TextAnchor::MiddleCenter;
  LayoutRebuilder::ForceRebuildLayoutImmediate(dynamic_cast<RectTransform*>(parent->GetTransform()));
  // Three rows of height 10 with two gaps of 10: 50 high, centred in 200 - 20.
  EXPECT_NEAR(kids[0]->ScreenRect().y + kids[0]->ScreenRect().w, 300 - 10 - (180 - 50) / 2.0f, 1e-3f);
  EXPECT_NEAR(kids[2]->ScreenRect().y, 100 + 10 + (180 - 50) / 2.0f, 1e-3f);
  EXPECT_NEAR(kids[1]->ScreenRect().z, 380, 1e-3f);
}

TEST_F(LayoutTest, GridAndContentSizeFitter) {
  auto* grid = parent->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 40};
  grid->spacing = {10, 5};
  grid->padding = RectOffset{5, 5, 5, 5};
  grid->constraint = GridConstraint::FixedColumnCount;
  grid->constraintCount = 3;
  auto* fitter = parent->AddComponent<ContentSizeFitter>();
  fitter->verticalFit = FitMode::PreferredSize;
  fitter->horizontalFit = FitMode::PreferredSize;
  std::vector<RectTransform*> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(Child({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {1, 1}));
  auto* prt = dynamic_cast<RectTransform*>(parent->GetTransform());
  LayoutRebuilder::ForceRebuildLayoutImmediate(prt);
  // Three columns, two rows: 5 + 3 x 100 + 2 x 10 + 5 wide, 5 + 2 x 40 + 5 + 5 high.
  EXPECT_NEAR(prt->Size().x, 330, 1e-3f);
  EXPECT_NEAR(prt->Size().y, 95, 1e-3f);
  // Fifth cell: second row, second column, from the upper left.
  const Vec4 top = prt->ScreenRect();
  const Vec4 fifth = kids[4]->ScreenRect();
  EXPECT_NEAR(fifth.x - top.x, 5 + 110, 1e-3f);
  EXPECT_NEAR((top.y + top.w) - (fifth.y + fifth.w), 5 + 45, 1e-3f);
  EXPECT_NEAR(fifth.z, 100, 1e-3f);
}

TEST_F(LayoutTest, FitterSizesATextToItsContent) {
  SceneObject* label = CreateUiObject("Label", parent);
  auto* text = label->AddComponent<Text>();
  text->fontSize = 40;
  text->text = "가나다";
  text->horizontalOverflow = HorizontalWrapMode::Overflow;
  auto* fitter = label->AddComponent<ContentSizeFitter>();
  fitter->horizontalFit = FitMode::PreferredSize;
  fitter->verticalFit = FitMode::PreferredSize;
  auto* rt = dynamic_cast<RectTransform*>(label->GetTransform());
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  const Vec2 short_ = rt->Size();
  EXPECT_GT(short_.x, 60);
  EXPECT_GT(short_.y, 30);
  text->text = "가나다라마바사";
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  EXPECT_GT(rt->Size().x, short_.x * 2);
  EXPECT_NEAR(rt->Size().y, short_.y, 1e-3f);
}

// Tablet shapes: a canvas scales by the smaller factor by default, so the 1920 x 1080 reference
// area always fits and the canvas grows along the longer side; a full-screen picture that keeps
// its aspect covers the screen instead of being squeezed.
TEST_F(LayoutTest, CanvasesFitEveryShapeAndPicturesKeepTheirAspect) {
  struct Case {
    int w, h;
    ScreenMatchMode mode;
    float scale;
  };
  const Case cases[] = {
      {1024, 768, ScreenMatchMode::Expand, 1024 / 1920.0f}, {2340, 1080, ScreenMatchMode::Expand, 1.0f},
      {1280, 800, ScreenMatchMode::Expand, 1280 / 1920.0f}, {1024, 768, ScreenMatchMode::Shrink, 768 / 1080.0f},
      {1920, 1080, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::SetSize(c.w, c.h);
    auto* root = canvas->GetComponent<Canvas>();
    root->screenMatchMode = c.mode;
    root->UpdateDriven();
    EXPECT_NEAR(root->ScaleFactor(), c.scale, 1e-4f);
    const Vec4 r = root->GetRectTransform()->Rect();
    EXPECT_NEAR(r.z * c.scale, c.w, 0.5f);
    EXPECT_NEAR(r.w * c.scale, c.h, 0.5f);
    if (c.mode == ScreenMatchMode::Expand) {
      EXPECT_GE(r.z, 1920 - 0.5f);
      EXPECT_GE(r.w, 1080 - 0.5f);
    }
  }
  auto* image = parent->GetComponent<Image>();
  image->sprite = Sprite::Create(nullptr, Vec4(0, 0, 1920, 1080));
  image->preserveAspect = true;
  auto* rt = dynamic_cast<RectTransform*>(parent->GetTransform());
  rt->sizeDelta = {400, 300};
  rt->pivot = {0.5f, 0.5f};
  image->envelopeAspect = true;  // covers 400 x 300: 533 x 300, centred
  Vec4 drawn = image->DrawnRect();
  EXPECT_NEAR(drawn.z, 400 * 1920 / 1080.0f * 300 / 400, 0.5f);
  EXPECT_NEAR(drawn.w, 300, 0.01f);
  EXPECT_NEAR(drawn.x + drawn.z / 2, 0, 0.5f);
  image->envelopeAspect = false;  // fits inside: 400 x 225
  drawn = image->DrawnRect();
  EXPECT_NEAR(drawn.z, 400, 0.01f);
  EXPECT_NEAR(drawn.w, 225, 0.5f);
}

}  // namespace
}  // namespace Engine::Testing
