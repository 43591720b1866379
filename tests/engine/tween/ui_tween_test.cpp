/*
 * Starts fade, move and colour tweens on one panel, steps the world by quarter seconds to compare
 * each value with its ease, then destroys the panel mid-tween.
 */
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/image.h"

using namespace Engine;

namespace {

TEST(UiTweenTest, WidgetsFadeMoveAndStopWithTheirObject) {
  World::Reset();
  auto* panel = World::CreateObject("panel", nullptr, std::make_unique<RectTransform>());
  auto* rt = dynamic_cast<RectTransform*>(panel->GetTransform());
  ASSERT_TRUE(rt);
  auto* image = panel->AddComponent<Image>();
  auto* group = panel->AddComponent<CanvasGroup>();
  image->SetColor({1, 0, 0, 0});
  // The screen fade: an image to opaque over 1 s with the default ease.
  DOFade(image, 1, 1);
  DOFade(group, 0, 1).SetEase(Ease::Linear);
  DOAnchorPos(rt, {100, -50}, 1).SetEase(Ease::Linear);
  DOColor(image, {0, 0, 1, 1}, 2).SetDelay(1).SetEase(Ease::Linear);
  // A quarter of the way in, the default ease gives 1 - 0.75 x 0.75 = 0.4375, while the linear
  // tweens are at exactly a quarter.
  World::Step(0.25f);
  EXPECT_NEAR(image->Alpha(), 0.4375f, 1e-5);
  EXPECT_NEAR(group->Alpha(), 0.75f, 1e-5);
  EXPECT_NEAR(rt->AnchoredPosition().x, 25, 1e-4);
  EXPECT_NEAR(rt->AnchoredPosition().y, -12.5f, 1e-4);
  for (int i = 0; i < 3; ++i) World::Step(0.25f);
  EXPECT_NEAR(image->Alpha(), 1, 1e-6);
  EXPECT_EQ(rt->AnchoredPosition(), Vec2(100, -50));
  // Eight steps make 2 s: 1 s of delay and half of the 2 s colour tween, so red is at 0.5.
  for (int i = 0; i < 4; ++i) World::Step(0.25f);
  EXPECT_NEAR(image->Color().r, 0.5f, 1e-5);
  World::Destroy(panel);
  World::Step(0.25f);
  World::Step(0.25f);  // the colour tween's target is gone: it stops without touching it
  EXPECT_EQ(Tweens::ActiveCount(), 0);
  World::Reset();
}

}  // namespace
