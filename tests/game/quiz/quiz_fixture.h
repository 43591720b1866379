#pragma once
// The shipped main scene with the quiz open at the stage selection, a data folder of its own (so
// stars start empty), a guest session by default, and helpers that answer through the real
// buttons. Answers are taken from the loaded question records, so the tests hold for whatever
// rows the tables have.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "engine/storage/stored_settings.h"
#include "framework/core/k_event_handler.h"
#include "game/data/data_info_manager.h"
#include "game/data/star_data_manager.h"
#include "game/quiz/mb_scene_quiz.h"
#include "game/quiz/quiz_events.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"
#include "game/shell/k_scene_manager.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {

class QuizTest : public ShellTest {
 protected:
  void SetUp() override {
    _dir = std::filesystem::temp_directory_path() /
           ("mb_quiz_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
    Engine::Paths::SetDataDir(_dir);
    Engine::StoredSettings::Reset();
    ShellTest::SetUp();
    ASSERT_TRUE(Engine::SceneFiles::LoadScene("Main"));
    manager = KSceneManager::Instance();
    ASSERT_NE(manager, nullptr);
    Settle();
    MbNetDataCenter::User->SchoolClass = 3;
    NetworkManager::isGuestLogin = true;
    manager->ChangeScene("MbScene_Quiz");
    Settle();
    quiz = Engine::World::FindObjectOfType<MbScene_Quiz>();
    ASSERT_NE(quiz, nullptr);
    select = quiz->_window_select.Get();
    play = quiz->_window_play.Get();
    result = quiz->_window_result.Get();
    ASSERT_TRUE(select && play && result && quiz->_timer);
    ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Select);
  }
  void TearDown() override {
    ShellTest::TearDown();
    Engine::StoredSettings::Reset();
    Engine::Paths::Reset();
    std::filesystem::remove_all(_dir);
  }

  // Lets a scene change finish, in quarter-second frames (the fades are timed, not counted).
  void Settle() {
    Engine::World::Step(0.25f);
    for (int i = 0; i < 100 && manager->IsChanging(); ++i) Engine::World::Step(0.25f);
  }
  // Taps the stage button (1-6) of the selection.
  void StartStage(int stage) {
    ASSERT_TRUE(select->Owner()->ActiveInHierarchy());
    select->StageButtons[stage - 1]->Press();
    ASSERT_EQ(quiz->CurrentState, eQuizSceneState::PlayQuiz);
  }
  int RightIndex() const {
    const DataInfo_Quiz* q = play->CurrentQuestion();
    return q ? q->_answer_index : -1;
  }
  // Answers the question shown right and closes the feedback.
  void AnswerRight() {
    ASSERT_GE(RightIndex(), 0);
    play->Button_Answers[RightIndex()]->Press();
    ASSERT_TRUE(play->FeedBack_Answer->ActiveInHierarchy());
    play->FeedBack_AnswerCloseButton->Press();
  }
  // Answers the question shown wrong and closes the feedback, which leaves the question.
  void AnswerWrong() {
    ASSERT_GE(RightIndex(), 0);
    play->Button_Answers[(RightIndex() + 1) % 4]->Press();
    ASSERT_TRUE(play->FeedBack_Wrong->ActiveInHierarchy());
    play->FeedBack_WrongCloseButton->Press();
    ASSERT_FALSE(play->FeedBack_Popup->ActiveSelf());
  }
  void Play(const std::string& answers) {
    for (char c : answers) {
      if (c == 'R') AnswerRight();
      else AnswerWrong();
    }
  }
  void EndQuiz() { KEventHandler::ExecuteEvent(kQuizTimeOutEvent); }
  std::string Shown(const Engine::Ref<Engine::Text>& label) const { return label ? label->GetText() : "<none>"; }
  int TotalBlocks() const {
    int n = 0;
    for (int c : MbNetDataCenter::User->BlockCounts) n += c;
    return n;
  }

  std::filesystem::path _dir;
  KSceneManager* manager = nullptr;
  MbScene_Quiz* quiz = nullptr;
  MbWindow_QuizSelect* select = nullptr;
  MbWindow_QuizPlay* play = nullptr;
  MbWindow_QuizResult* result = nullptr;
};

}  // namespace Kavo::Mossbrick::Testing
