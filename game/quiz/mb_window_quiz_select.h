#pragma once
// MbWindow_QuizSelect: the first screen of the quiz: six stage buttons of the child's grade, each
// with the row of stars of its best result so far. A stage button stores the chosen stage and
// starts the quiz through "StartQuiz".
#include <vector>

#include "engine/core/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/data/level_stars.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_QuizSelect : public SubWindow {
 public:
  static constexpr int kStageCount = 6;

  // Stage 1 to stage 6, and their star rows, in this order.
  std::vector<Engine::Ref<Engine::Button>> StageButtons;
  std::vector<Engine::Ref<::Kavo::Mossbrick::Level_Stars>> Level_Stars;
  // The screen's title, "{0}학년 문제 풀기" with the child's grade (optional).
  Engine::Ref<Engine::Text> Title;
  // The filled stars each row shows after the last Init, stage 1 first.
  std::vector<int> ShownStars;

  // Refreshes the star rows (and the title) from the star store for the current grade.
  void Init() override;

  BOOST_DESCRIBE_CLASS(MbWindow_QuizSelect, (SubWindow), (StageButtons, Level_Stars, Title, ShownStars), (), ())

 protected:
  void Awake() override;
};

}  // namespace Kavo::Mossbrick
