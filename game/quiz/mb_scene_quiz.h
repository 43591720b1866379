#pragma once
// MbScene_Quiz: the quiz scene. It runs one quiz at a time for the child's grade: stage
// selection, up to 25 questions against a two-minute timer, and the result with rank, score,
// stars and reward blocks. It owns the score and the counters and a three-state machine whose
// states are the three sub-windows; the windows reach it only through named events.
#include <string>

#include <boost/describe/enum.hpp>

#include "engine/core/ref.h"
#include "engine/ui/text.h"
#include "game/quiz/mb_window_quiz_play.h"
#include "game/quiz/mb_window_quiz_result.h"
#include "game/quiz/mb_window_quiz_select.h"
#include "game/quiz/ui_timer.h"
#include "game/shell/k_scene.h"

namespace Kavo::Mossbrick {

enum class eQuizSceneState : int { Select = 0, PlayQuiz = 1, Result = 2, Max = 3, None = 4 };
BOOST_DESCRIBE_ENUM(eQuizSceneState, Select, PlayQuiz, Result, Max, None)

class MbScene_Quiz : public KScene {
 public:
  static constexpr const char* kSceneName = "MbScene_Quiz";
  static constexpr float kQuizSeconds = 120.0f;
  static constexpr int kMaxBonusCount = 5;

  Engine::Ref<Engine::Text> Score;
  Engine::Ref<UI_Timer> _timer;
  Engine::Ref<MbWindow_QuizSelect> _window_select;
  Engine::Ref<MbWindow_QuizPlay> _window_play;
  Engine::Ref<MbWindow_QuizResult> _window_result;

  eQuizSceneState CurrentState = eQuizSceneState::None;
  // Score of the current quiz (never below 0), the streak of right answers (0-5, carried into the
  // next quiz) and the counts of right and wrong answers.
  int CurrentScore = 0;
  int BonusCount = 0;
  int AnswerCount = 0;
  int FailCount = 0;

  // Closes the sub-windows and enters `state`; a request for the current state does nothing.
  void SetQuizState(eQuizSceneState state);
  // "A" 3, "B" 2, "C" 1, anything else 0.
  static int StarCount(const std::string& grade);
  // The rank letter of a quiz with this many wrong answers.
  static std::string RankOf(int failCount);
  // Back to the lobby (bound to the back buttons of the composition).
  void OnClick_GoToLobby();

  BOOST_DESCRIBE_CLASS(MbScene_Quiz, (KScene),
                       (Score, _timer, _window_select, _window_play, _window_result, CurrentState, CurrentScore,
                        BonusCount, AnswerCount, FailCount, SetQuizState, OnClick_GoToLobby),
                       (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnStartQuiz();
  void OnQuizTimeOut();
  void OnPauseTimer();
  void OnSetQuizCurrentScore(int value);
  void EnterResult();
  void ShowScore();

  bool _registered = false;
};

}  // namespace Kavo::Mossbrick
