// The script runner against a small example scene, in process: what each kind of failing step
// reports, and that a passing script drives the scene through injected input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/script_runner.h"
#include "engine/core/time.h"
#include "tests/app/example_scene.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

class ScriptRunnerTest : public UiTest {
 protected:
  // Each test starts with the example scene already built, so a script can name its objects at
  // once.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(Mossbrick::BuildExampleScene());
  }
  // Runs a script to its end (or 2000 frames); returns the failure, empty when it passed.
  static std::string Run(const std::string& script, int* frames = nullptr) {
    Mossbrick::ScriptRunner runner;
    std::string error;
    // The prefix tells a script that could not be read from one that failed while running; the
    // table below relies on it.
    if (!runner.Load(script, &error)) return "load: " + error;
    int n = 0;
    // BeforeFrame gets its turn ahead of each frame, so input it injects is seen by the step that
    // follows. When it returns false the script has ended and no further frame is counted.
    while (n < 2000 && runner.BeforeFrame()) {
      // A fixed step makes waits and timeouts depend on the number of frames and not on the speed
      // of the machine. The limit of 2000 frames is about 33 seconds of game time.
      World::Step(1.0f / 60.0f);
      ++n;
    }
    if (frames) *frames = n;
    return runner.Failure();
  }
};

TEST_F(ScriptRunnerTest, FailingStepsSayWhichStepAndWhy) {
  struct Case {
    const char* script;
    const char* failure;
  };
  const Case cases[] = {
      {"bogus 1", "load: line 1: unknown command 'bogus'"},
      {"# setup\n\nwait", "load: line 3: usage: wait SECONDS"},
      {"tap \"Btn_Count", "load: line 1: unclosed quote"},
      {"until-active Title soon", "load: line 1: 'soon' is not a number of seconds"},
      {"wait 1\ntap-at 1920 10", "load: line 2: tap-at 1920 10 lies outside the screen"},
      {"tap-at 10 -1", "load: line 1: tap-at 10 -1 lies outside the screen"},
      {"tap Nope", "step 1 (line 1): tap: no object Nope"},
      {"# two taps, one check\ntap Canvas/Buttons/Btn_Count\n\nexpect-text Text_Count \"누른 횟수: 5\"",
       "step 2 (line 4): expect-text: Text_Count reads \"누른 횟수: 1\", expected \"누른 횟수: 5\""},
      {"tap Btn_Hide\ntap Title", "step 2 (line 2): tap: Canvas/Title is hidden (inactive)"},
      {"tap Item7", "step 1 (line 1): tap: Canvas/Scroll_List/Content/Item7 does not catch the pointer there"},
      {"tap Item12", "step 1 (line 1): tap: Canvas/Scroll_List/Content/Item12 is off the screen"},
      {"until-inactive Title 0.5", "step 1 (line 1): until-inactive: timed out after 0.5 s: Title is still active"},
      {"tap-field Nothing.field", "step 1 (line 1): tap-field: no registered type Nothing"},
      {"tap-field ExampleController.count", "step 1 (line 1): tap-field: ExampleController.count is not a reference field"},
      {"tap-field ExampleController.nothing", "step 1 (line 1): tap-field: ExampleController has no field nothing"},
      {"tap-field Button.onClick[7]", "step 1 (line 1): tap-field: 3 active Button components"},
      {"tap-text 없음", "step 1 (line 1): tap-text: no active, interactable element reads \"없음\""},
      {"expect-log nope", "step 1 (line 1): expect-log: no log line contains \"nope\""},
      {"expect-value Slider.value 0.5", "step 1 (line 1): expect-value: Slider.value is 0.25, expected 0.5"},
      {"expect-active Title\nexpect-inactive Title", "step 2 (line 2): expect-inactive: Title is active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Cases change the scene, for example by hiding the title or raising the count. Resetting
    // before the rebuild also removes the copy made by SetUp, which would otherwise leave two of
    // each object.
    World::Reset();
    ASSERT_TRUE(Mossbrick::BuildExampleScene());
    const std::string failure = Run(c.script);
    // Only the beginning is compared, so a message may go on with details that the table leaves
    // out. A failure shorter than expected is compared whole.
    EXPECT_EQ(failure.substr(0, std::string(c.failure).size()), c.failure) << failure;
  }
}

TEST_F(ScriptRunnerTest, CoveredElementsCannotBeTapped) {
  SceneObject* top = MakeCanvas("Popup", 10);
  MakeBox(top, "Dim", {0, 0}, {1920, 1080}, Vec4(0, 0, 0, 0.5f));
  EXPECT_EQ(Run("tap Btn_Count"), "step 1 (line 1): tap: Canvas/Buttons/Btn_Count is covered by Popup/Dim");
  // The waiting form keeps trying until its time is up and then gives the same reason as the plain
  // tap.
  EXPECT_EQ(Run("until-tappable Btn_Count 0.2"),
            "step 1 (line 1): until-tappable: timed out after 0.2 s: Canvas/Buttons/Btn_Count is covered by Popup/Dim");
  top->SetActive(false);
  // The count of exactly 1 also shows that the refused tap above never reached the button behind
  // the popup.
  EXPECT_EQ(Run("until-tappable Btn_Count 0.2\ntap Btn_Count\nexpect-value ExampleController.count 1"), "");
}

TEST_F(ScriptRunnerTest, PassingScriptUsesGameTimeAndInjectedInput) {
  int frames = 0;
  EXPECT_EQ(Run("wait 1\n", &frames), "");
  // One second in steps of 1/60 makes 60 frames.
  EXPECT_EQ(frames, 60);
  // The drag ends at the slider's left end, so its value falls from 0.25 to 0. The tap after quit
  // names an object that does not exist; the empty result shows that quit ends the script as
  // passed and the rest is not run.
  EXPECT_EQ(Run("tap-text 세기\ntap-text 세기\nexpect-text Text_Count \"누른 횟수: 2\"\n"
                "drag Slider_Volume 80,540 0.2\nexpect-value Slider.value 0\nquit\ntap Nope"),
            "");
  // Reference coordinates are measured from the top left of 1920 x 1080.
  EXPECT_EQ(Mossbrick::ScriptRunner::ReferenceToScreen({0, 0}), Vec2(0, 1080));
  // The vertical axis is turned over: 1080 from the top is 0 from the bottom.
  EXPECT_EQ(Mossbrick::ScriptRunner::ReferenceToScreen({1920, 1080}), Vec2(1920, 0));
}

// Every kind of step in one script: taps by path, name, field and text, drags of a slider and a
// scroll list, the log, a persistent listener and a tap on nothing.
TEST_F(ScriptRunnerTest, WholeExampleScriptPasses) {
  // The path is relative, so the test depends on the working directory.
  std::ifstream in("tests/app/example.script");
  ASSERT_TRUE(in) << "run from the source folder";
  std::stringstream script;
  script << in.rdbuf();
  EXPECT_EQ(Run(script.str()), "");
}

}  // namespace
}  // namespace Engine::Testing
