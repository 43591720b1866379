// The quiz scene on the shipped composition: scoring and counts, ranks and stars, the streak
// across quizzes, results given once, leaving in the middle, the timer against stepped time,
// and which sessions report the stage to the server.
#include <vector>

#include "engine/core/scene_object.h"
#include "game/quiz/ui_timer.h"
#include "tests/game/quiz/quiz_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

TEST_F(QuizTest, AnswersScoreWithTheStreakAndNeverBelowZero) {
  struct Case {
    const char* answers;
    int score, streak, right, wrong;
  };
  const Case cases[] = {
      {"RRRRRRR", 25 + 30 + 35 + 40 + 45 + 45 + 45, 5, 7, 0},
      {"WWW", 0, 0, 0, 3},
      {"RRWR", 25 + 30 - 20 + 25, 1, 3, 1},
      {"RWWR", 25, 1, 2, 2},  // 25, 5, 0 (not -15), 25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    quiz->SetQuizState(eQuizSceneState::Select);
    quiz->BonusCount = 0;
    StartStage(1);
    Play(c.answers);
    EXPECT_EQ(quiz->CurrentScore, c.score);
    EXPECT_EQ(Shown(quiz->Score), std::to_string(c.score));
    EXPECT_EQ(quiz->BonusCount, c.streak);
    EXPECT_EQ(quiz->AnswerCount, c.right);
    EXPECT_EQ(quiz->FailCount, c.wrong);
  }
}

TEST_F(QuizTest, RankAndStarsComeFromTheWrongAnswers) {
  struct Case {
    int wrong;
    const char* rank;
    int stars;
  };
  const Case cases[] = {{0, "A", 3}, {2, "A", 3}, {3, "B", 2}, {5, "B", 2}, {6, "C", 1}, {9, "F", 0}};
  int stage = 1;
  const int cumulativeBefore = MbNetDataCenter::User->CumulativeScore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrong);
    StartStage(stage);
    Play(std::string(c.wrong, 'W'));
    EndQuiz();
    ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Result);
    EXPECT_EQ(Shown(result->QuziRank), c.rank);
    EXPECT_EQ(Shown(result->FailCount), std::to_string(c.wrong));
    EXPECT_EQ(Shown(result->Score), "0");
    EXPECT_EQ(Shown(result->UserName), MbNetDataCenter::User->Name);
    EXPECT_EQ(StarDataManager::Instance()->GetStars(2, stage - 1, 0), c.stars);
    result->ReStart->Press();
    ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Select);
    EXPECT_EQ(select->ShownStars[stage - 1], c.stars);
    ++stage;
  }
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, cumulativeBefore);
  // A worse result later keeps the better stars.
  StartStage(1);
  Play("WWWWWW");
  EndQuiz();
  EXPECT_EQ(Shown(result->QuziRank), "C");
  result->ReStart->Press();
  EXPECT_EQ(select->ShownStars[0], 3);
}

TEST_F(QuizTest, TheStreakCarriesIntoTheNextQuizAndTheScoreAddsUp) {
  StartStage(2);
  Play("RRR");
  EXPECT_EQ(quiz->CurrentScore, 90);
  EndQuiz();
  EXPECT_EQ(Shown(result->CumulativeScore), "90");
  result->ReStart->Press();
  EXPECT_EQ(quiz->CurrentScore, 0);
  EXPECT_EQ(Shown(quiz->Score), "0");
  StartStage(3);
  Play("R");
  EXPECT_EQ(quiz->CurrentScore, 20 + 5 * 4);
  EndQuiz();
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 130);
  EXPECT_EQ(Shown(result->CumulativeScore), "130");
}

TEST_F(QuizTest, TheLastAnswerAndTheTimeOutTogetherGiveOneResult) {
  StartStage(1);
  for (int n = 0; n < 24; ++n) AnswerRight();
  EXPECT_EQ(Shown(play->QuizNumber), "(25 / 25)");
  const int blocksBefore = TotalBlocks();
  play->Button_Answers[RightIndex()]->Press();
  // The time runs out while the last feedback is shown; the child then closes it.
  EndQuiz();
  ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Result);
  const std::string score = Shown(result->Score);
  const int blocksGiven = static_cast<int>(play->RewardBlockList().size()) + 1;
  play->FeedBack_AnswerCloseButton->Press();
  EndQuiz();
  KEventHandler::ExecuteEvent(kSetQuizCurrentScoreEvent, 20);
  Frames(3);
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::Result);
  EXPECT_EQ(Shown(result->Score), score);
  EXPECT_EQ(Shown(result->AnswerCount), "25");
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, std::stoi(score));
  EXPECT_EQ(TotalBlocks(), blocksBefore + blocksGiven);

  // And the other way round: the last close ends the quiz, the timer's late raise changes nothing.
  result->ReStart->Press();
  StartStage(2);
  for (int n = 0; n < 25; ++n) AnswerRight();
  ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Result);
  const int cumulative = MbNetDataCenter::User->CumulativeScore;
  EndQuiz();
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, cumulative);
}

TEST_F(QuizTest, RepeatedTapsCountOnce) {
  StartStage(1);
  // Two taps on a wrong answer before the popup is drawn: one wrong answer.
  const int wrong = (RightIndex() + 1) % 4;
  play->Button_Answers[wrong]->Press();
  play->Button_Answers[wrong]->Press();
  play->Button_Answers[RightIndex()]->Press();
  EXPECT_EQ(quiz->FailCount, 1);
  EXPECT_EQ(quiz->AnswerCount, 0);
  play->FeedBack_WrongCloseButton->Press();
  // A right answer whose close button is tapped twice moves on by one question.
  play->Button_Answers[RightIndex()]->Press();
  Engine::Button* close = play->FeedBack_AnswerCloseButton.Get();
  close->onClick.Invoke();
  close->onClick.Invoke();
  EXPECT_EQ(Shown(play->QuizNumber), "(2 / 25)");
  EXPECT_EQ(quiz->AnswerCount, 1);
  // Pause tapped twice keeps the quiz paused; continue tapped twice keeps it running.
  UI_Timer* timer = quiz->_timer.Get();
  play->PauseButton->Press();
  play->PauseButton->onClick.Invoke();
  EXPECT_TRUE(timer->IsStop());
  EXPECT_TRUE(play->Popup_Pause->ActiveSelf());
  const float left = timer->RemainTime();
  Frames(60);
  EXPECT_FLOAT_EQ(timer->RemainTime(), left);
  play->PauseClose->Press();
  play->PauseClose->onClick.Invoke();
  EXPECT_FALSE(timer->IsStop());
  Frames(60);
  EXPECT_LT(timer->RemainTime(), left - 0.9f);
}

TEST_F(QuizTest, LeavingInTheMiddleDropsTheQuiz) {
  const int blocks = TotalBlocks();
  StartStage(4);
  Play("RR");
  play->PauseButton->Press();
  quiz->OnClick_GoToLobby();
  Settle();
  EXPECT_FALSE(quiz->Owner()->ActiveSelf());
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::None);
  EXPECT_EQ(MbNetDataCenter::User->CumulativeScore, 0);
  EXPECT_EQ(TotalBlocks(), blocks);
  EXPECT_EQ(StarDataManager::Instance()->GetStars(2, 3, 0), 0);
  manager->ChangeScene("MbScene_Quiz");
  Settle();
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::Select);
  EXPECT_EQ(quiz->CurrentScore, 0);
  EXPECT_EQ(Shown(quiz->Score), "0");
  EXPECT_TRUE(select->Owner()->ActiveInHierarchy());
  EXPECT_FALSE(play->Owner()->ActiveSelf());
  EXPECT_FALSE(play->Popup_Pause->ActiveSelf());
  // A time-out raised while no quiz runs does nothing.
  EndQuiz();
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::Select);
}

TEST_F(QuizTest, OnlyAnAccountSessionReportsTheStage) {
  std::vector<std::string> saves;
  NetworkManager::SetPostObserver([&](const std::string& url, const Engine::WebForm& form) {
    if (url.find("game/prog/save") == std::string::npos) return;
    std::string body;
    for (const auto& f : form.Fields()) body += f.name + "=" + f.value + " ";
    saves.push_back(body);
  });
  StartStage(5);
  EndQuiz();
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(StarDataManager::Instance()->GetStars(2, 4, 0), 3);

  result->ReStart->Press();
  // A loopback port nobody answers: the post leaves, and no frame runs to retry it.
  NetworkManager::Configure("http://127.0.0.1:9", "", "");
  NetworkManager::isGuestLogin = false;
  NetworkManager::userNo = "7";
  StartStage(6);
  EndQuiz();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], "userNo=7 gameNo=13 grade=3 stageNum=6 level=0 ");
}

class TimerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    auto* o = Engine::CreateUiObject("Timer");
    label = Engine::CreateUiObject("Text_Time", Engine::CreateUiObject("Box", o))->AddComponent<Engine::Text>();
    timer = o->AddComponent<UI_Timer>();
    KEventHandler::RegisterEvent(kQuizTimeOutEvent, [this] { ++timeOuts; });
  }
  Engine::Text* label = nullptr;
  UI_Timer* timer = nullptr;
  int timeOuts = 0;
};

TEST_F(TimerTest, CountsDownInSteppedTimeAndRunsOutOnce) {
  ASSERT_EQ(timer->_text_time.Get(), label);  // found below itself by name
  EXPECT_EQ(label->GetText(), "00:00");
  timer->StartTimer(120);
  EXPECT_EQ(label->GetText(), "02:00");
  Frames(30);
  EXPECT_EQ(label->GetText(), "01:59");
  Frames(60 * 60);
  EXPECT_EQ(label->GetText(), "00:59");
  timer->TogglePause();
  Frames(120);
  EXPECT_EQ(label->GetText(), "00:59");
  timer->TogglePause();
  Frames(59 * 60);
  EXPECT_EQ(label->GetText(), "00:00");  // half a second left
  EXPECT_EQ(timeOuts, 0);
  Frames(60);
  EXPECT_EQ(timeOuts, 1);
  EXPECT_TRUE(timer->IsStop());
  EXPECT_EQ(label->GetText(), "00:00");
  // A countdown that has run out cannot be resumed into a second time-out.
  timer->TogglePause();
  Frames(60);
  EXPECT_EQ(timeOuts, 1);
  EXPECT_TRUE(timer->IsStop());
}

TEST(TimerFormat, MinutesAndSecondsOfTheWholeSeconds) {
  struct Case {
    float seconds;
    const char* text;
  };
  for (const Case& c : {Case{120, "02:00"}, Case{119.99f, "01:59"}, Case{61, "01:01"}, Case{9.5f, "00:09"},
                        Case{0.99f, "00:00"}, Case{-0.5f, "00:00"}, Case{-3, "00:00"}, Case{3600, "00:00"}})
    EXPECT_EQ(UI_Timer::FormatTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
