#pragma once
// A headless engine for interface and renderer tests: the off-screen 1920 x 1080 device, input,
// the event system and the renderer installed, the world reset before each test, and helpers to
// build widgets and to press the injected pointer.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_graph.h"

namespace Engine::Testing {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Platform::Current() || std::string(Platform::Current()->Name()) != "headless")
      Platform::Install(CreateHeadlessPlatform(1920, 1080));
    ASSERT_NE(Platform::Current(), nullptr);
    Input::Install();
    EventSystem::Install();
    Renderer::Install();
    UiGraph::Install();
    World::Reset();
    Screen::SetSize(1920, 1080);
  }
  void TearDown() override { World::Reset(); }

 public:

  static void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) World::Step(1.0f / 60.0f);
  }

  SceneObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    SceneObject* o = CreateUiObject(name);
    o->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return o;
  }
  // A rectangle at a screen position (lower-left corner) and size, on a canvas at 1:1 scale.
  static SceneObject* MakeBox(SceneObject* parent, const std::string& name, Vec2 lowerLeft, Vec2 size,
                              Vec4 color = Vec4(1), bool image = true) {
    SceneObject* o = CreateUiObject(name, parent);
    auto* rt = dynamic_cast<RectTransform*>(o->GetTransform());
    rt->anchorMin = rt->anchorMax = Vec2(0, 0);
    rt->pivot = Vec2(0, 0);
    rt->anchoredPosition = lowerLeft;
    rt->sizeDelta = size;
    if (image) o->AddComponent<Image>()->color = color;
    return o;
  }

  // One injected pointer action per frame.
  static void MoveTo(Vec2 p) {
    Input::InjectMouseMove(p);
    Frames();
  }
  static void Press(Vec2 p) {
    Input::InjectMouseButton(0, true, p);
    Frames();
  }
  static void Release(Vec2 p) {
    Input::InjectMouseButton(0, false, p);
    Frames();
  }
  static void Click(Vec2 p) {
    MoveTo(p);
    Press(p);
    Release(p);
  }
};

}  // namespace Engine::Testing
