/*
 * Shows the questions one after another and reports the answers to the scene through events. The
 * scene calls StartQuiz to fill the queue and NextQuiz to take the first question; SetAnswers then
 * wires each button to the right or wrong handler. Both handlers raise the score event and open
 * the feedback popup. Only closing the feedback of a right answer moves on: OnAnswerClosed counts
 * it toward the reward goal, then calls NextQuiz or, with the queue empty, raises the time-out
 * event. A wrong answer leaves the same question in place.
 */
#include "game/quiz/mb_window_quiz_play.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "framework/assets/k_sound_manager.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_format.h"
#include "framework/core/k_util.h"
#include "game/data/data_info_manager.h"
#include "game/quiz/quiz_events.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_QuizPlay, "Kavo.Mossbrick.MbWindow_QuizPlay");

namespace {

void PlayEffect(const std::string& name, float volumeScale) {
  if (KSoundManager* sound = KSoundManager::Instance()) sound->PlayEffect2(name, volumeScale, 1.0f);
}

// Accepts a null object and skips SetActive when the object is already in the wanted state.
void SetShown(Engine::SceneObject* object, bool shown) {
  if (object && object->ActiveSelf() != shown) object->SetActive(shown);
}

// The enum's number is part of the file name: a block kind with value 3 loads Block3.
std::string BlockSpritePath(eBlockType type) {
  return "01. Texture/PuzzleBlock/Block" + std::to_string(static_cast<int>(type));
}

}  // namespace

// Wires the hint and pause buttons, which do not depend on the question. The answer buttons are
// wired anew for each question in SetAnswers, and the close button of the right face in
// OnClick_ResultPopUp.
void MbWindow_QuizPlay::Awake() {
  Engine::Ref<MbWindow_QuizPlay> self(this);
  if (auto* b = _Hit_Button.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self) SetShown(self->Popup_Hint.Get(), true);
    });
  }
  if (auto* b = _Hit_Close.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self) SetShown(self->Popup_Hint.Get(), false);
    });
  }
  // "PauseTimer" toggles the countdown, so each button acts only from its own side of the popup:
  // a second tap on pause (or on continue) must not toggle the timer back while the popup says
  // otherwise.
  if (auto* b = PauseButton.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([self] {
      if (!self || !self->Popup_Pause || self->Popup_Pause->ActiveSelf()) return;
      ShellHooks::PlayEffect("Click");
      KEventHandler::ExecuteEvent(kPauseTimerEvent);
      SetShown(self->Popup_Pause.Get(), true);
    });
  }
  if (auto* b = PauseClose.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([self] {
      if (!self || !self->Popup_Pause || !self->Popup_Pause->ActiveSelf()) return;
      ShellHooks::PlayEffect("Click");
      KEventHandler::ExecuteEvent(kPauseTimerEvent);
      SetShown(self->Popup_Pause.Get(), false);
    });
  }
}

// The scene runs NextQuiz before it opens this window, so resetting the goal or the question here
// would wipe what has just been set up. The earned blocks are cleared here and not in OnDisable,
// because the scene reads them after closing the window.
void MbWindow_QuizPlay::OnEnable() {
  _RewardBlockList.clear();
  SetShown(_Tuto.Get(), false);
}

void MbWindow_QuizPlay::OnDisable() {
  // With the goal back at None, the first NextQuiz of the following quiz starts a new one instead
  // of continuing a half-finished goal.
  RewardBlock = eBlockType::None;
  _rightAnswerPending = false;
  SetShown(FeedBack_Popup.Get(), false);
  SetShown(Popup_Hint.Get(), false);
  SetShown(Popup_Pause.Get(), false);
  SubWindow::OnDisable();
}

void MbWindow_QuizPlay::StartQuiz() {
  // A quiz ended by the timer can leave questions in the queue; they must not run into the next
  // quiz.
  _QuizIndex.clear();
  for (int n = 0; n < kQuestionCount; ++n) _QuizIndex.push_back(n);
}

void MbWindow_QuizPlay::StartRewardGoal() {
  // The upper bound of RandomRange is exclusive, so Max itself is never drawn, and the 1 and 4
  // below give a goal of 1, 2 or 3 right answers.
  RewardBlock = static_cast<eBlockType>(KUtil::RandomRange(0, static_cast<int>(eBlockType::Max)));
  RewardCount = 0;
  RewardMaxCount = KUtil::RandomRange(1, 4);
  ShowRewardCondition();
  if (Engine::Image* icon = RewardIcon.Get()) icon->SetSprite(ResourceManager::LoadSprite(BlockSpritePath(RewardBlock)));
}

void MbWindow_QuizPlay::ShowRewardCondition() {
  if (Engine::Text* label = RewardCondition.Get())
    label->SetText(KFormat::Format("( {0} / {1} )", RewardCount, RewardMaxCount));
}

// Clears the old question, opens a reward goal if there is none, then takes numbers from the queue
// until one has a usable record. If none is left, the buttons stay blank and without listeners
// while the end of the quiz is on its way.
void MbWindow_QuizPlay::NextQuiz() {
  const int stage = MbNetDataCenter::SelectStage;
  const int grade = MbNetDataCenter::User->SchoolClass;

  auto* questionRect = Question ? dynamic_cast<Engine::RectTransform*>(Question->GetTransform()) : nullptr;
  // The label starts at the width that leaves room for a picture; it is widened further down when
  // the record has none.
  if (questionRect) questionRect->SetSizeDelta(Engine::Vec2(kQuestionWidthWithImage, kQuestionHeight));
  if (Engine::Image* image = QuestionImage.Get()) {
    SetShown(image->Owner(), false);
    // The answered question's picture (a megabyte each) is not kept on the device for the rest
    // of the quiz; the resource cache still holds it, and it is read again if it comes back.
    if (const auto& sprite = image->GetSprite(); sprite && sprite->GetTexture()) sprite->GetTexture()->LetDeviceCopyGo();
  }
  for (std::size_t i = 0; i < Button_Answers.size(); ++i) {
    if (auto* b = Button_Answers[i].Get()) b->onClick.RemoveAllListeners();
    if (i < Text_Answers.size())
      if (auto* t = Text_Answers[i].Get()) t->SetText("");
  }
  // The goal is None at the start of a quiz and after a block has been earned. An open goal keeps
  // its count from question to question.
  if (RewardBlock == eBlockType::None) StartRewardGoal();

  // A question that is missing from the tables, or whose answer names no choice, could never be
  // answered right: it would hold the child on an empty screen until the time ran out. Such a
  // question is logged and skipped; with none left the quiz ends as after the last answer.
  std::shared_ptr<const DataInfo_Quiz> record;
  DataInfoManager* data = DataInfoManager::Instance();
  // Each pass removes one number, so the loop ends even if no record is usable. The counter is
  // worked out after the removal: with 24 left it shows 25 - 24 = 1, and skipped questions move it
  // on too.
  while (!record && !_QuizIndex.empty()) {
    const int number = _QuizIndex.front();
    _QuizIndex.pop_front();
    if (Engine::Text* counter = QuizNumber.Get())
      counter->SetText(KFormat::Format("({0} / {1})", kQuestionCount - static_cast<int>(_QuizIndex.size()), kQuestionCount));
    // Grade, stage and question number each have their own digits in the id: grade 3, stage 2,
    // number 7 gives 30000 + 2000 + 7 = 32007.
    const int id = grade * 10000 + stage * 1000 + number;
    const auto* found = data ? data->_quiz_dic.Find(id) : nullptr;
    // Covers both an id that is not in the table and an entry that holds a null record.
    if (!found || !*found) {
      Engine::Log::Error("MbWindow_QuizPlay.NextQuiz: question " + std::to_string(id) + " is not in the tables; it is skipped.");
    } else if ((*found)->_answer_index < 0 || (*found)->_answer_index >= static_cast<int>(Button_Answers.size())) {
      Engine::Log::Error("MbWindow_QuizPlay.NextQuiz: question " + std::to_string(id) +
                         " names no choice as its answer; it is skipped.");
    } else {
      record = *found;
    }
  }
  if (!record) {
    // CurrentQuestion returns null from here on, instead of the question answered last.
    _current.reset();
    if (Engine::Text* text = Question.Get()) text->SetText("");
    // Raised on the next frame: this may run while the scene is still entering the quiz.
    KEventHandler::ExecuteDelayedEvent(kQuizTimeOutEvent);
    return;
  }
  _current = record;

  if (Engine::Text* text = Question.Get()) text->SetText(std::string(record->_quiz_content));
  if (record->IsQuizImage()) {
    if (Engine::Image* image = QuestionImage.Get()) {
      image->SetSprite(ResourceManager::LoadSprite(
          KFormat::Format("01. Texture/{0}_{1}/{2}", grade, stage, record->_content_image_path)));
      SetShown(image->Owner(), true);
    }
  } else if (questionRect) {
    questionRect->SetSizeDelta(Engine::Vec2(kQuestionWidthFull, kQuestionHeight));
  }
  SetAnswers(*record);
  if (Engine::Text* hint = Text_Hint.Get()) hint->SetText(std::string(record->_hint));
}

// The answer index counts from 0 and the label from 1, so index 2 is shown as number 3. A button
// beyond the record's choices gets an empty text.
void MbWindow_QuizPlay::SetAnswers(const DataInfo_Quiz& csv) {
  if (Engine::Text* label = SuccessIndex.Get()) label->SetText(KFormat::Format("정답 : {0}번", csv._answer_index + 1));
  Engine::Ref<MbWindow_QuizPlay> self(this);
  for (std::size_t i = 0; i < Button_Answers.size(); ++i) {
    Engine::Button* button = Button_Answers[i].Get();
    if (i < Text_Answers.size())
      if (auto* t = Text_Answers[i].Get()) t->SetText(std::string(i < csv._quiz_examples.size() ? csv._quiz_examples[i] : ""));
    if (!button) continue;
    button->onClick.RemoveAllListeners();
    if (static_cast<int>(i) == csv._answer_index) {
      button->onClick.AddListener([self] {
        if (self) self->OnRightAnswer();
      });
    } else {
      // The handler keeps its own copy of the explanation, so it does not depend on the record
      // when the button is pressed.
      button->onClick.AddListener([self, explanation = std::string(csv._explanation)] {
        if (self) self->OnWrongAnswer(explanation);
      });
    }
    // The choice text has just changed, so the button is laid out again at once for its new
    // content.
    if (auto* rect = dynamic_cast<Engine::RectTransform*>(button->GetTransform()))
      Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
  }
}

bool MbWindow_QuizPlay::IsFeedbackShown() const { return FeedBack_Popup && FeedBack_Popup->ActiveSelf(); }

void MbWindow_QuizPlay::OnRightAnswer() {
  if (IsFeedbackShown()) return;
  ShellHooks::PlayEffect("Click");
  KEventHandler::ExecuteEvent(kSetQuizCurrentScoreEvent, kRightScore);
  OnClick_ResultPopUp(true, "");
  SetShown(Popup_Hint.Get(), false);
}

void MbWindow_QuizPlay::OnWrongAnswer(const std::string& explanation) {
  // The listeners stay on the buttons after a wrong answer, so the question can be tried again
  // once the feedback is gone. Each further miss counts as another failure and takes points again.
  if (IsFeedbackShown()) return;
  ShellHooks::PlayEffect("Click");
  KEventHandler::ExecuteEvent(kSetQuizCurrentScoreEvent, kWrongScore);
  OnClick_ResultPopUp(false, explanation);
  SetShown(Popup_Hint.Get(), false);
}

// Only the right face arms _rightAnswerPending and wires its close button to OnAnswerClosed; the
// wrong face just shows the explanation. The old listener is removed first because this runs once
// for every right answer.
void MbWindow_QuizPlay::OnClick_ResultPopUp(bool answer, const std::string& wrongText) {
  SetShown(FeedBack_Popup.Get(), true);
  SetShown(FeedBack_Answer.Get(), answer);
  SetShown(FeedBack_Wrong.Get(), !answer);
  if (answer) {
    PlayEffect("O", 1.5f);
    _rightAnswerPending = true;
    if (auto* close = FeedBack_AnswerCloseButton.Get()) {
      close->onClick.RemoveAllListeners();
      Engine::Ref<MbWindow_QuizPlay> self(this);
      close->onClick.AddListener([self] {
        if (self) self->OnAnswerClosed();
      });
    }
  } else {
    PlayEffect("X", 1.9f);
    if (Engine::Text* label = Text_Explanation.Get()) label->SetText(wrongText);
  }
}

void MbWindow_QuizPlay::OnAnswerClosed() {
  // One right answer moves on once, however often its close button is tapped.
  if (!_rightAnswerPending) return;
  _rightAnswerPending = false;
  ShellHooks::PlayEffect("Click");
  ++RewardCount;
  // The block is stored before the quiz can end below, so one completed by the very last answer
  // still reaches the result. Setting the goal to None makes the coming NextQuiz draw a new one;
  // with a goal of 2, the second right answer does this.
  if (RewardCount == RewardMaxCount) {
    _RewardBlockList.push_back(RewardBlock);
    RewardBlock = eBlockType::None;
  }
  ShowRewardCondition();
  if (!_QuizIndex.empty()) {
    NextQuiz();
  } else {
    KEventHandler::ExecuteEvent(kQuizTimeOutEvent);
  }
  // The feedback is hidden last, after the next question has been filled in or the end of the quiz
  // has been raised.
  SetShown(FeedBack_Popup.Get(), false);
}

}  // namespace Kavo::Mossbrick
