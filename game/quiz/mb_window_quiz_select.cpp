/*
 * Lets the child pick a stage and shows the stars of each one. Awake wires the buttons once, while
 * Init refreshes the rows and title each time the scene enters the selection.
 */
#include "game/quiz/mb_window_quiz_select.h"

#include "engine/core/log.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_format.h"
#include "game/quiz/quiz_events.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_QuizSelect, "Kavo.Mossbrick.MbWindow_QuizSelect");

void MbWindow_QuizSelect::Awake() {
  for (int k = 0; k < static_cast<int>(StageButtons.size()) && k < kStageCount; ++k) {
    Engine::Button* button = StageButtons[k].Get();
    if (!button) continue;
    button->onClick.RemoveAllListeners();
    // Each handler holds its own stage number, counted from 1: the third button has k = 2 and
    // stage 3.
    const int stage = k + 1;
    button->onClick.AddListener([stage] {
      ShellHooks::PlayEffect("Click");
      // The stage must be stored before the event, because starting the quiz reads SelectStage to
      // build the question ids.
      MbNetDataCenter::SelectStage = stage;
      KEventHandler::ExecuteEvent(kStartQuizEvent);
    });
  }
}

void MbWindow_QuizSelect::Init() {
  // Rows that are missing keep the 0 set here.
  ShownStars.assign(kStageCount, 0);
  for (int s = 0; s < kStageCount && s < static_cast<int>(Level_Stars.size()); ++s) {
    auto* row = Level_Stars[s].Get();
    if (!row) continue;
    row->Initinfo(s);
    int filled = 0;
    // Counts the images that show the row's fill sprite, so ShownStars reflects what is on the
    // screen.
    for (const auto& image : row->star_image)
      if (image && row->star_fill && image->GetSprite() == row->star_fill) ++filled;
    ShownStars[s] = filled;
  }
  if (Engine::Text* title = Title.Get())
    title->SetText(KFormat::Format("{0}학년 문제 풀기", MbNetDataCenter::User->SchoolClass));
}

}  // namespace Kavo::Mossbrick
