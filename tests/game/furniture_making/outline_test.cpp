// The outlines' inside test and which free outline a dropped block goes to.
#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/furniture_making/dot_line_block.h"
#include "game/furniture_making/drag_block.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

using Engine::Vec2;
using Engine::Vec3;

// Builds outlines straight in code, without the shipped templates, and asks them questions
// directly. The first two tests call the one-argument zone test on a single outline and look only
// at its geometry. The last uses the static calls, which share one remembered target: a zone test
// with a block kind sets it, and Equip uses it up, so the two have to run in that order. Outlines
// are activated as they are made, and their creation order is the order the drop test relies on.
class OutlineTest : public Engine::Testing::UiTest {
 protected:
  // An outline at `at` (screen pixels on a 1:1 canvas) with corners relative to it.
  template <class T = DotLine_Block>
  T* MakeOutline(Vec2 at, std::vector<Vec2> corners, eBlockType type = eBlockType::Block0) {
    if (!canvas) canvas = MakeCanvas();
    Engine::SceneObject* o = Engine::CreateUiObject("Outline", canvas);
    // Kept inactive until the corners and the type are in place, so the component is never active
    // on a half-built outline.
    o->SetActive(false);
    auto* rt = dynamic_cast<Engine::RectTransform*>(o->GetTransform());
    // Anchored to the canvas corner, so the anchored position is a distance from the screen's
    // origin.
    rt->anchorMin = rt->anchorMax = Vec2(0, 0);
    rt->anchoredPosition = at;
    for (Vec2 c : corners) {
      Engine::SceneObject* p = Engine::CreateUiObject("P", o);
      auto* prt = dynamic_cast<Engine::RectTransform*>(p->GetTransform());
      prt->anchorMin = prt->anchorMax = Vec2(0.5f, 0.5f);
      prt->anchoredPosition = c;
    }
    T* outline = o->AddComponent<T>();
    outline->_type = type;
    o->SetActive(true);
    return outline;
  }
  Engine::SceneObject* canvas = nullptr;
};

// With y pointing up this goes up the left side, along the top and down the right side, which is
// clockwise.
const std::vector<Vec2> kClockwiseSquare = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};

// The second outline has the same corners reversed and sits 500 to the right, so each point is
// shifted by 500 before it is asked. The points at (0, 50) and (100, 100) lie exactly on an edge
// and a corner and count as outside, while (1, 99) is just inside both nearby edges.
TEST_F(OutlineTest, InsideMeansStrictlyWithinEveryEdgeOfClockwiseCorners) {
  DotLine_Block* cw = MakeOutline({0, 0}, kClockwiseSquare);
  std::vector<Vec2> reversed(kClockwiseSquare.rbegin(), kClockwiseSquare.rend());
  DotLine_Block* ccw = MakeOutline({500, 0}, reversed);
  struct Case {
    Vec2 p;
    bool inside;
  };
  for (const Case& c : {Case{{50, 50}, true}, Case{{1, 99}, true}, Case{{0, 50}, false}, Case{{100, 100}, false},
                        Case{{150, 50}, false}, Case{{50, -0.01f}, false}}) {
    EXPECT_EQ(cw->CheckToZone(Vec3(c.p, 0)), c.inside) << c.p.x << "," << c.p.y;
    // The same corners the other way round take nothing.
    EXPECT_FALSE(ccw->CheckToZone(Vec3(c.p.x + 500, c.p.y, 0))) << c.p.x << "," << c.p.y;
  }
  // z plays no part.
  EXPECT_TRUE(cw->CheckToZone(Vec3(50, 50, 30)));
  // Without corners there is no edge to fail.
  DotLine_Block* bare = MakeOutline({900, 900}, {});
  EXPECT_TRUE(bare->CheckToZone(Vec3(-5000, 7, 0)));
}

// Both screens keep the reference shape, so the scale is 1 and then 960 / 1920 = 0.5, and the
// radius goes from 63 to 31.5 pixels.
TEST_F(OutlineTest, HalfCircleRadiusIsStrictAndFollowsTheCanvasScale) {
  const std::vector<Vec2> box = {{-70, 0}, {-70, 70}, {70, 70}, {70, 0}};  // around the upper half disc
  const float d = 1.0f / std::sqrt(2.0f);
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{960, 540}}) {
    SCOPED_TRACE(w);
    // The reset ends the previous round's canvas, so the pointer is cleared with it and a new
    // canvas is made at the new screen size.
    Engine::World::Reset();
    canvas = nullptr;
    Engine::Screen::SetSize(w, h);
    canvas = MakeCanvas();
    auto* c = canvas->GetComponent<Engine::Canvas>();
    c->uiScaleMode = Engine::ScaleMode::ScaleWithScreenSize;
    c->referenceResolution = Vec2(1920, 1080);
    auto* half = MakeOutline<DotLine_Block_Half_Circle>({200, 200}, box, eBlockType::Block3);
    const float scale = w / 1920.0f;
    // Read back from the transform because the anchored (200, 200) is in canvas units, while the
    // zone test takes scaled positions.
    const Vec3 centre = half->GetTransform()->Position();
    EXPECT_FLOAT_EQ(half->WorldRadius(), 63 * scale);
    // On the diagonal, 63 units is about 44.5 along each axis, well within the box that reaches
    // 70, so only the radius decides here.
    EXPECT_TRUE(half->CheckToZone(centre + Vec3(d, d, 0) * (62.9f * scale)));
    EXPECT_FALSE(half->CheckToZone(centre + Vec3(d, d, 0) * (63.0f * scale)));
    // Straight above the centre the distance is exact: on the circle is outside.
    EXPECT_TRUE(half->CheckToZone(centre + Vec3(0, 62.5f * scale, 0)));
    EXPECT_FALSE(half->CheckToZone(centre + Vec3(0, 63 * scale, 0)));
    // Inside the circle but below the flat side.
    EXPECT_FALSE(half->CheckToZone(centre + Vec3(0, -10 * scale, 0)));
  }
}

TEST_F(OutlineTest, ADropGoesToTheFirstFreeOutlineOfItsKindAndFillsItOnce) {
  DotLine_Block* first = MakeOutline({0, 0}, kClockwiseSquare);
  DotLine_Block* second = MakeOutline({50, 0}, kClockwiseSquare);
  MakeOutline({0, 0}, kClockwiseSquare, eBlockType::Block1);
  // The first square spans x 0 to 100 and the second 50 to 150, so x = 75 is strictly inside both
  // and the choice falls to order. The Block1 outline covers the point too and is passed over for
  // its kind.
  const Vec3 overlap(75, 50, 0);
  EXPECT_FALSE(DotLine_Block::CheckToZone(Vec3(300, 300, 0), eBlockType::Block0));
  ASSERT_TRUE(DotLine_Block::CheckToZone(overlap, eBlockType::Block0));
  EXPECT_EQ(DotLine_Block::Target(), first);
  EXPECT_FALSE(DotLine_Block::CheckToZone(overlap, eBlockType::Block2));  // no outline of that kind
  EXPECT_EQ(DotLine_Block::Target(), first);                              // a failed test keeps the target

  Engine::SceneObject* blockObject = Engine::CreateUiObject("Block", canvas);
  auto* block = blockObject->AddComponent<Drag_Block>();
  EXPECT_TRUE(DotLine_Block::Equip(block));
  EXPECT_EQ(DotLine_Block::Target(), nullptr);
  EXPECT_FALSE(DotLine_Block::Equip(block)) << "an Equip without a new zone test fits nothing";
  // The first outline is filled now, so the same point leads to the second one.
  ASSERT_TRUE(DotLine_Block::CheckToZone(overlap, eBlockType::Block0));
  EXPECT_EQ(DotLine_Block::Target(), second);
  EXPECT_FALSE(DotLine_Block::IsCompletion());
  EXPECT_TRUE(DotLine_Block::Equip(block));
  EXPECT_EQ(DotLine_Block::FreeBlocks(eBlockType::Block0).size(), 0u);
  EXPECT_FALSE(DotLine_Block::IsCompletion()) << "the Block1 outline is still free";
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
