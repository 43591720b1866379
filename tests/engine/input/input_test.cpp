// The input facade: per-frame edges of buttons and keys, touches driving the primary button,
// typed text, and injection applying at the next frame.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace Engine {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Install();
    World::Reset();
  }
  void TearDown() override { World::Reset(); }
  static void Frame() { World::Step(1.0f / 60.0f); }
};

TEST_F(InputTest, ButtonEdgesLastOneFrameAndBothEdgesOfAQuickTapRegister) {
  Input::InjectMouseButton(0, true, {10, 20});
  EXPECT_FALSE(Input::GetMouseButton(0));  // nothing before the next frame
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::MousePosition(), Vec3(10, 20, 0));
  Frame();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  Input::InjectMouseButton(0, false, {10, 20});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  // Down and up within one frame: both edges are seen, the button is not held.
  Input::InjectMouseButton(1, true, {0, 0});
  Input::InjectMouseButton(1, false, {0, 0});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  EXPECT_FALSE(Input::GetMouseButton(1));
  Input::InjectWheel({0, -2});
  Frame();
  EXPECT_EQ(Input::MouseScrollDelta(), Vec2(0, -2));
  Frame();
  EXPECT_EQ(Input::MouseScrollDelta(), Vec2(0, 0));
}

TEST_F(InputTest, TheFirstTouchActsAsThePrimaryButton) {
  Input::InjectTouch(7, TouchPhase::Began, {100, 100});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::TouchCount(), 1);
  Input::InjectTouch(8, TouchPhase::Began, {500, 500});  // a second finger does not move the pointer
  Input::InjectTouch(7, TouchPhase::Moved, {120, 130});
  Frame();
  EXPECT_EQ(Input::MousePosition(), Vec3(120, 130, 0));
  EXPECT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(20, 30));
  Input::InjectTouch(8, TouchPhase::Ended, {500, 500});
  Frame();
  EXPECT_TRUE(Input::GetMouseButton(0));
  Input::InjectTouch(7, TouchPhase::Ended, {125, 130});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, KeysAndText) {
  Input::InjectKey(KeyCode::A, true);
  Input::InjectText("가");
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  EXPECT_TRUE(Input::GetKey(KeyCode::A));
  EXPECT_TRUE(Input::AnyKey());
  EXPECT_EQ(Input::InputString(), "가");
  Input::InjectKey(KeyCode::A, false);
  Frame();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
  EXPECT_FALSE(Input::GetKey(KeyCode::A));
  EXPECT_EQ(Input::InputString(), "");
  // Reset forgets held state (tests never leak into each other).
  Input::InjectKey(KeyCode::Space, true);
  Frame();
  World::Reset();
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

}  // namespace
}  // namespace Engine
