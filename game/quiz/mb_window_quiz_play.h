#pragma once
// MbWindow_QuizPlay: the question screen. It shows one question at a time (with a picture for
// some), four answer buttons, the question counter, a hint popup, a pause popup and the feedback
// popup after each answer. Beside the questions it runs a small reward goal: a random block kind
// earned after a random number (1-3) of right answers; the blocks earned go to the result. It
// talks to the quiz scene only through named events.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/data_info_records.h"
#include "game/server/mb_net_data.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_QuizPlay : public SubWindow {
 public:
  static constexpr int kQuestionCount = 25;
  static constexpr int kRightScore = 20;
  static constexpr int kWrongScore = -20;
  // The question label's size beside a picture, and across the whole width without one.
  static constexpr float kQuestionWidthWithImage = 556.5f;
  static constexpr float kQuestionWidthFull = 1113.0f;
  static constexpr float kQuestionHeight = 228.0f;

  Engine::Ref<Engine::Text> Question;
  Engine::Ref<Engine::Text> QuizNumber;
  Engine::Ref<Engine::Image> QuestionImage;
  Engine::Ref<Engine::Text> RewardCondition;
  Engine::Ref<Engine::Image> RewardIcon;
  Engine::Ref<Engine::Button> PauseButton;
  Engine::Ref<Engine::Button> PauseClose;
  Engine::Ref<Engine::SceneObject> Popup_Pause;
  std::vector<Engine::Ref<Engine::Button>> Button_Answers;
  std::vector<Engine::Ref<Engine::Text>> Text_Answers;
  Engine::Ref<Engine::Button> _Hit_Button;
  Engine::Ref<Engine::Button> _Hit_Close;
  Engine::Ref<Engine::SceneObject> Popup_Hint;
  Engine::Ref<Engine::Text> Text_Hint;
  Engine::Ref<Engine::SceneObject> FeedBack_Popup;
  Engine::Ref<Engine::SceneObject> FeedBack_Answer;
  Engine::Ref<Engine::SceneObject> FeedBack_Wrong;
  Engine::Ref<Engine::Button> FeedBack_AnswerCloseButton;
  Engine::Ref<Engine::Button> FeedBack_WrongCloseButton;
  Engine::Ref<Engine::Text> Text_Explanation;
  Engine::Ref<Engine::Text> SuccessIndex;
  Engine::Ref<Engine::SceneObject> _Tuto;

  // The reward goal: its block kind (None: no goal yet), the right answers it needs and those
  // counted so far.
  eBlockType RewardBlock = eBlockType::None;
  int RewardMaxCount = 0;
  int RewardCount = 0;

  // Empties the question queue and enqueues 0..24 in table order.
  void StartQuiz();
  // Shows the next question of the queue and, when no goal is open, starts a new reward goal.
  void NextQuiz();
  // Fills the answer buttons with the record's choices and wires them to the right- and
  // wrong-answer handlers.
  void SetAnswers(const DataInfo_Quiz& csv);
  // Shows the feedback popup with its right or wrong face.
  void OnClick_ResultPopUp(bool answer, const std::string& wrongText);
  void Init() override {}

  // Blocks earned in this quiz, in earning order.
  const std::vector<eBlockType>& RewardBlockList() const { return _RewardBlockList; }
  const std::deque<int>& QuizIndex() const { return _QuizIndex; }
  // The question shown now, or null.
  const DataInfo_Quiz* CurrentQuestion() const { return _current.get(); }

  BOOST_DESCRIBE_CLASS(MbWindow_QuizPlay, (SubWindow),
                       (Question, QuizNumber, QuestionImage, RewardCondition, RewardIcon, PauseButton, PauseClose,
                        Popup_Pause, Button_Answers, Text_Answers, _Hit_Button, _Hit_Close, Popup_Hint, Text_Hint,
                        FeedBack_Popup, FeedBack_Answer, FeedBack_Wrong, FeedBack_AnswerCloseButton,
                        FeedBack_WrongCloseButton, Text_Explanation, SuccessIndex, _Tuto, RewardBlock, RewardMaxCount,
                        RewardCount, StartQuiz, NextQuiz),
                       (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnRightAnswer();
  void OnWrongAnswer(const std::string& explanation);
  // What the right face's close button does: count toward the goal, then the next question or
  // the end of the quiz.
  void OnAnswerClosed();
  void StartRewardGoal();
  void ShowRewardCondition();
  // True while the feedback popup waits to be closed, so further taps on the answers (a quick
  // second tap, another finger) change nothing.
  bool IsFeedbackShown() const;

  std::vector<eBlockType> _RewardBlockList;
  std::deque<int> _QuizIndex;
  // The record of the question shown; records live for the run in the data-info manager.
  std::shared_ptr<const DataInfo_Quiz> _current;
  // Set by a right answer and used up by the first close of its feedback.
  bool _rightAnswerPending = false;
};

}  // namespace Kavo::Mossbrick
