// The screen audit on a small hand-made screen: the layout faults it must name, what it leaves
// out under a dimmed layer, and contrast measured from the rendered pixels.
#include <gtest/gtest.h>

#include "app/screen_audit.h"
#include "engine/ui/button.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

// Builds screens from boxes placed by their lower left corner in a space of 1920 x 1080, with y
// pointing up. A box becomes a control for the audit once it carries a Button.
class ScreenAuditTest : public UiTest {
 protected:
  SceneObject* MakeButton(SceneObject* parent, const std::string& name, Vec2 lowerLeft, Vec2 size, Vec4 face) {
    SceneObject* o = MakeBox(parent, name, lowerLeft, size, face);
    o->AddComponent<Button>();
    return o;
  }
  Text* MakeLabel(SceneObject* parent, const std::string& text, Vec4 colour, int size = 40) {
    SceneObject* o = CreateUiObject("Label", parent);
    auto* rt = dynamic_cast<RectTransform*>(o->GetTransform());
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = colour;
    t->alignment = TextAnchor::MiddleCenter;
    // The label covers the whole button, so it must not catch the pointer itself.
    t->raycastTarget = false;
    return t;
  }
  static std::vector<std::string> Paths(const std::vector<Mossbrick::ScreenAudit::Control>& controls) {
    std::vector<std::string> out;
    for (auto& c : controls) out.push_back(c.path);
    return out;
  }
};

// A covers x 100 to 400 and y 100 to 220, while B starts at 350 and 150, which leaves the shared
// 50 x 70. C ends 80 units past the right edge at 1920. D starts at x = 700, clear of B, which
// ends at 650.
TEST_F(ScreenAuditTest, NamesControlsOffTheScreenAndOnTopOfEachOther) {
  SceneObject* canvas = MakeCanvas();
  MakeButton(canvas, "A", {100, 100}, {300, 120}, Vec4(1));
  MakeButton(canvas, "B", {350, 150}, {300, 120}, Vec4(1));  // overlaps A by 50 x 70
  MakeButton(canvas, "C", {1800, 500}, {200, 100}, Vec4(1));  // right edge at 2000
  MakeButton(canvas, "D", {700, 100}, {300, 120}, Vec4(1));   // touches nothing
  Frames();
  const auto faults = Mossbrick::ScreenAudit::LayoutFaults();
  // The overlapping pair counts once, under A. The fault at the screen's edge comes first although
  // C was made after A and B.
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("Canvas/C"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("past the screen's edge"), std::string::npos);
  EXPECT_NE(faults[1].find("Canvas/A"), std::string::npos) << faults[1];
  EXPECT_NE(faults[1].find("overlaps Canvas/B"), std::string::npos);

  // Under a dimmed layer nothing is reachable, so nothing overlaps any more.
  SceneObject* dim = MakeCanvas("Dim", 10);
  // The shade covers the full screen on a canvas in front. C still sticks out past the edge, yet
  // its fault disappears too, because the layout check considers only controls that can be
  // reached.
  MakeBox(dim, "Shade", {0, 0}, {1920, 1080}, Vec4(0, 0, 0, 0.5f));
  Frames();
  EXPECT_TRUE(Mossbrick::ScreenAudit::ReachableControls().empty());
  EXPECT_TRUE(Mossbrick::ScreenAudit::LayoutFaults().empty());
}

TEST_F(ScreenAuditTest, MeasuresEachLabelAgainstWhatIsBehindIt) {
  SceneObject* canvas = MakeCanvas();
  MakeBox(canvas, "Background", {0, 0}, {1920, 1080}, Vec4(1));
  // By the WCAG formula this green has a luminance of about 0.46, so white on it gives 1.05 /
  // 0.51, roughly 2.05, well within the tolerance of 0.3 used below.
  SceneObject* pale = MakeButton(canvas, "Pale", {100, 100}, {400, 150}, Vec4(0.47f, 0.78f, 0.47f, 1));
  MakeLabel(pale, "시작하기", Vec4(1));  // white on light green: about 2 : 1
  SceneObject* dark = MakeButton(canvas, "Dark", {700, 100}, {400, 150}, Vec4(0.16f, 0.48f, 0.2f, 1));
  MakeLabel(dark, "시작하기", Vec4(1));  // white on dark green: above 5 : 1
  SceneObject* small = MakeBox(canvas, "Note", {100, 600}, {600, 80}, Vec4(0.8f, 0.8f, 0.8f, 1));
  MakeLabel(small, "작은 글씨", Vec4(0.45f, 0.45f, 0.45f, 1), 24);  // about 3 : 1, but small
  // Contrast is taken from the rendered pixels, so the screen has to be drawn before it is
  // measured.
  Frames(2);
  const auto labels = Mossbrick::ScreenAudit::MeasureLabels();
  // Only texts are measured, so the background adds no entry. The results come in the order in
  // which the labels were made, and the indexes below depend on that.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_NEAR(labels[0].ratio, 2.0, 0.3);
  EXPECT_GT(labels[1].ratio, 5.0);
  // The required ratio depends on the text size; at size 24 the grey note has to reach 4.5 and
  // gets only about 3.
  EXPECT_EQ(labels[2].required, 4.5);
  const auto faults = Mossbrick::ScreenAudit::ContrastFaults(labels);
  // The dark button, at about 5.3 : 1, is the one label that passes.
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("Canvas/Pale/Label"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("Canvas/Note/Label"), std::string::npos) << faults[1];
  EXPECT_NE(faults[1].find("needs 4.5 : 1"), std::string::npos) << faults[1];
}

}  // namespace
}  // namespace Engine::Testing
