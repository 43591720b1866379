// The interface's collection between changes of the hierarchy goes through the steps the last
// walk met; after every kind of change, with or without a new hierarchy version, it must give
// exactly what a walk of the whole tree gives.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

class UiGraphTest : public UiTest {
 protected:
  // The switch is static and outlives the test, so it goes back on here even if a test ends while
  // it is off; otherwise later tests would collect without the kept steps.
  void TearDown() override {
    UiGraph::SetKeepsStructure(true);
    UiTest::TearDown();
  }

  // Writes one line per element in collection order, so comparing two strings checks order as well
  // as values. Graphics are told apart by owner name alone, which is why the boxes below have
  // distinct names.
  static std::string Describe(const std::vector<UiElement>& elements) {
    std::string out;
    for (const UiElement& e : elements) {
      out += e.graphic->Owner()->Name() + " canvas=" + e.canvas->Owner()->Name() +
             " order=" + std::to_string(e.sortingOrder) + " alpha=" + std::to_string(e.alpha) +
             " blocks=" + std::to_string(e.blocksRaycasts);
      // A clip is written only when hasClip is set, so gaining or losing one changes the text,
      // while unused clip values are ignored.
      if (e.hasClip)
        out += " clip=" + std::to_string(e.clip.x) + "," + std::to_string(e.clip.y) + "," + std::to_string(e.clip.z) +
               "," + std::to_string(e.clip.w);
      out += "\n";
    }
    return out;
  }

  // The kept collection is taken before the switch goes off: a full walk made first could refresh
  // the steps and hide a stale one.
  static void ExpectSameAsAWalk(const std::string& after) {
    const std::string kept = Describe(UiGraph::Collect());
    UiGraph::SetKeepsStructure(false);
    const std::string walked = Describe(UiGraph::Collect());
    UiGraph::SetKeepsStructure(true);
    EXPECT_EQ(kept, walked) << "after " << after;
    // Collected again from the same steps, it stays the same.
    EXPECT_EQ(Describe(UiGraph::Collect()), walked) << "after " << after << ", collected twice";
  }
};

TEST_F(UiGraphTest, KeptStepsFollowEveryChange) {
  SceneObject* canvas = MakeCanvas("Root", 1);
  SceneObject* faded = MakeBox(canvas, "Faded", {0, 0}, {800, 600});
  auto* group = faded->AddComponent<CanvasGroup>();
  SceneObject* list = MakeBox(faded, "List", {100, 100}, {300, 200});
  list->AddComponent<RectMask2D>();
  SceneObject* row0 = MakeBox(list, "Row0", {100, 100}, {300, 50});
  MakeBox(list, "Row1", {100, 250}, {300, 50});
  // Inner gets no Image, so it adds no line itself; its group shows only through InnerImage.
  SceneObject* inner = MakeBox(list, "Inner", {120, 120}, {100, 100}, Vec4(1), false);
  auto* innerGroup = inner->AddComponent<CanvasGroup>();
  MakeBox(inner, "InnerImage", {120, 120}, {60, 60});
  SceneObject* nested = MakeBox(faded, "Nested", {500, 300}, {200, 200});
  auto* nestedCanvas = nested->AddComponent<Canvas>();
  MakeBox(nested, "NestedImage", {520, 320}, {50, 50});
  MakeBox(canvas, "Last", {900, 0}, {100, 100});
  Frames();

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The changes add up: each starts from the state the previous ones left, so their order matters.
  // The lambdas refer to the test's local pointers.
  const std::vector<Change> changes = {
      {"nothing", [] {}},
      {"a group's alpha", [&] { group->alpha = 0.5f; }},
      {"an inner group ignoring its parents", [&] {
         // The outer group is at 0.5 by now, so multiplying would give 0.4 where ignoring the
         // parents gives 0.8.
         innerGroup->ignoreParentGroups = true;
         innerGroup->alpha = 0.8f;
       }},
      {"a group no longer blocking", [&] { group->blocksRaycasts = false; }},
      {"the masked list moved", [&] {
         dynamic_cast<RectTransform*>(list->GetTransform())->anchoredPosition += Vec2(30, 40);
       }},
      {"a nested canvas sorting by itself", [&] {
         nestedCanvas->overrideSorting = true;
         nestedCanvas->sortingOrder = 5;
       }},
      {"the nested canvas back in its parent", [&] { nestedCanvas->overrideSorting = false; }},
      {"the root's sorting order", [&] { canvas->GetComponent<Canvas>()->sortingOrder = 3; }},
      {"an image switched off", [&] { row0->GetComponent<Image>()->SetEnabled(false); }},
      {"a group switched off", [&] { group->SetEnabled(false); }},
      {"a branch deactivated", [&] { inner->SetActive(false); }},
      {"the branch active again", [&] { inner->SetActive(true); }},
      {"an image added under the mask", [&] { MakeBox(list, "Added", {150, 150}, {20, 20}); }},
      {"an image moved out of the mask", [&] { row0->SetParentObject(canvas); }},
      {"the mask destroyed", [&] { World::Destroy(list->GetComponent<RectMask2D>()); }},
  };
  // The frame lets the change take effect before both collections are compared. The expectations
  // don't abort, so one failing change still lets the later ones run, and its name identifies it.
  for (const Change& change : changes) {
    change.apply();
    Frames();
    ExpectSameAsAWalk(change.name);
  }
}

}  // namespace
}  // namespace Engine::Testing
