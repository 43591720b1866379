// Interface elements composed in a scene file: rect transforms, enumerations by name, colour
// blocks, references between components and a button's stored listener, through loading and
// through Instantiate.
#include <gtest/gtest.h>

#include "engine/scene_io/scene_files.h"
#include "engine/ui/button.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

// The ids are labels for references inside this file: 1 is the Panel object, 2 the Image beside
// the Button. The button's graphic points at 2, and its stored click calls SetActive(false) on 1.
// Panel covers (100, 100) to (500, 300) and the button (600, 100) to (800, 200).
const char* kScene = R"({"objects": [
  {"name": "Canvas", "transform": {"type": "RectTransform"},
   "components": [{"type": "Canvas", "fields": {"sortingOrder": 3}}],
   "children": [
     {"name": "Panel", "id": 1, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                             "pivot": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [400, 200]},
      "components": [{"type": "Image", "fields": {"color": [0.2, 0.4, 0.6, 1]}}]},
     {"name": "Btn_Close", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                        "pivot": [0, 0], "anchoredPosition": [600, 100], "sizeDelta": [200, 100]},
      "components": [
        {"type": "Image", "id": 2},
        {"type": "Button", "fields": {"targetGraphic": {"ref": 2},
                                      "colors": {"colorMultiplier": 1.5},
                                      "onClick": [{"target": {"ref": 1}, "method": "SetActive", "argument": false}]}}],
      "children": [
        {"name": "Text", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         "components": [{"type": "Text", "fields": {"text": "닫기", "fontSize": 40, "alignment": "MiddleCenter"}}]}]}
   ]}
]})";

class SceneFileUiTest : public UiTest {};

TEST_F(SceneFileUiTest, ComposedInterfaceLoadsAndWorks) {
  std::vector<SceneFileError> errors;
  auto roots = SceneFiles::Parse(kScene, "ui.json", errors);
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(errors.empty()) << errors.front().ToString();
  ASSERT_EQ(roots.size(), 1u);
  // Ownership of the tree moves into the world, so from here on the objects are reached through
  // the returned pointer and no longer through roots.
  SceneObject* canvas = World::Attach(std::move(roots.front()));
  SceneObject* panel = canvas->FindChild("Panel");
  SceneObject* close = canvas->FindChild("Btn_Close");
  auto* button = close->GetComponent<Button>();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->targetGraphic.Get(), close->GetComponent<Image>());
  EXPECT_FLOAT_EQ(button->colors.colorMultiplier, 1.5f);
  EXPECT_EQ(close->FindChild("Text")->GetComponent<Text>()->alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(canvas->GetComponent<Canvas>()->sortingOrder, 3);
  // With both anchors and the pivot at the lower-left corner, anchoredPosition and sizeDelta are
  // the screen rectangle itself as long as the canvas scale is 1.
  EXPECT_EQ(dynamic_cast<RectTransform*>(panel->GetTransform())->ScreenRect(), Vec4(100, 100, 400, 200));

  // A copy keeps its stored listener, re-pointed at nothing outside it (the panel stays the target).
  SceneObject* copy = Instantiate(*close, canvas);
  copy->SetName("Copy");
  // Moves the copy up to y 400 to 500, clear of the original at 100 to 200, so the click at (700,
  // 450) can only land on the copy.
  dynamic_cast<RectTransform*>(copy->GetTransform())->anchoredPosition = Vec2(600, 400);
  EXPECT_EQ(copy->GetComponent<Button>()->onClick.GetPersistentEventCount(), 1);
  // Clears runtime listeners only. The panel still disappears on the click, which shows that the
  // copied stored call survived and kept its target.
  copy->GetComponent<Button>()->onClick.RemoveAllListeners();
  Click({700, 450});
  EXPECT_FALSE(panel->ActiveSelf());
}

}  // namespace
}  // namespace Engine::Testing
