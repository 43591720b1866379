// Every quiz screen at the four tablet shapes (4:3, 16:10, 16:9, 19.5:9): the controls a child
// can reach lie inside the screen and apart, and the labels read against what is behind them.
// With MB_SCREENSHOT_DIR set, a picture of each screen is written there as quiz-NAME-WxH.png.
#include <cstdlib>
#include <functional>

#include "app/screen_audit.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "tests/game/quiz/quiz_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

struct Shape {
  int width, height;
};

class QuizScreensTest : public QuizTest, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override {
    Engine::Platform::Install(Engine::CreateHeadlessPlatform(GetParam().width, GetParam().height));
    QuizTest::SetUp();
    Engine::Screen::SetSize(GetParam().width, GetParam().height);
  }
  void TearDown() override {
    QuizTest::TearDown();
    Engine::Platform::Install(Engine::CreateHeadlessPlatform(1920, 1080));
  }
  void Audit(const std::string& name) {
    SCOPED_TRACE(name);
    // Button tints and popups settle before anything is measured.
    Frames(36);
    EXPECT_FALSE(::Mossbrick::ScreenAudit::ReachableControls().empty());
    for (const std::string& fault : ::Mossbrick::ScreenAudit::LayoutFaults()) ADD_FAILURE() << fault;
    const auto labels = ::Mossbrick::ScreenAudit::MeasureLabels();
    EXPECT_FALSE(labels.empty());
    for (const std::string& fault : ::Mossbrick::ScreenAudit::ContrastFaults(labels)) ADD_FAILURE() << fault;
    if (const char* shots = std::getenv("MB_SCREENSHOT_DIR"); shots && *shots) {
      std::filesystem::create_directories(shots);
      Engine::Renderer::CaptureNow(std::filesystem::path(shots) / ("quiz-" + name + "-" + std::to_string(GetParam().width) +
                                                                   "x" + std::to_string(GetParam().height) + ".png"));
    }
  }
};

TEST_P(QuizScreensTest, EveryControlOnScreenApartAndEveryLabelReadable) {
  Audit("stages");
  StartStage(1);
  // The first picture question of the stage, with its popups closed.
  for (int n = 0; n < 24 && play->CurrentQuestion() && !play->CurrentQuestion()->IsQuizImage(); ++n) AnswerRight();
  ASSERT_TRUE(play->CurrentQuestion() && play->CurrentQuestion()->IsQuizImage());
  Audit("picture-question");
  play->_Hit_Button->Press();
  Audit("hint");
  play->_Hit_Close->Press();
  play->PauseButton->Press();
  Audit("pause");
  play->PauseClose->Press();
  play->Button_Answers[(RightIndex() + 1) % 4]->Press();
  Audit("wrong");
  play->FeedBack_WrongCloseButton->Press();
  play->Button_Answers[RightIndex()]->Press();
  Audit("right");
  play->FeedBack_AnswerCloseButton->Press();
  EndQuiz();
  Audit("result");
}

INSTANTIATE_TEST_SUITE_P(Tablets, QuizScreensTest,
                         ::testing::Values(Shape{1024, 768}, Shape{1280, 800}, Shape{1920, 1080}, Shape{2340, 1080}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
