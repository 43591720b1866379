/*
 * Runs the quiz as a small state machine in which Select, PlayQuiz and Result each belong to one
 * sub-window. Events from the windows and the timer reach private handlers, which change the score
 * and counters or call SetQuizState. That method closes the windows, records the new state and
 * then fills it; entering Result hands over to EnterResult, which gives the rewards and saves.
 * Apart from the start event, the handlers act only while CurrentState is PlayQuiz.
 */
#include "game/quiz/mb_scene_quiz.h"

#include <algorithm>

#include "engine/core/log.h"
#include "framework/core/k_event_handler.h"
#include "game/data/star_data_manager.h"
#include "game/gallery/mb_window_ranking.h"
#include "game/quiz/quiz_events.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/mb_root.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_ENUM(eQuizSceneState, "Kavo.Mossbrick.eQuizSceneState");
MB_REGISTER_TYPE(MbScene_Quiz, "Kavo.Mossbrick.MbScene_Quiz");
MB_METHOD_PARAMS(MbScene_Quiz, SetQuizState, "state");

namespace {

void GoToLobby() {
  if (KSceneManager* manager = KSceneManager::Instance()) manager->ChangeScene("MbScene_Lobby");
}

}  // namespace

// F, which RankOf gives from nine wrong answers on, matches none of the letters and so earns no
// star.
int MbScene_Quiz::StarCount(const std::string& grade) {
  if (grade == "A") return 3;
  if (grade == "B") return 2;
  if (grade == "C") return 1;
  return 0;
}

// Only wrong answers decide the rank, and each bound is included: 0 to 2 give A, 3 to 5 give B, 6
// to 8 give C, 9 or more give F. FailCount counts wrong attempts, not questions, so one question
// can add several.
std::string MbScene_Quiz::RankOf(int failCount) {
  if (failCount <= 2) return "A";
  if (failCount <= 5) return "B";
  if (failCount <= 8) return "C";
  return "F";
}

void MbScene_Quiz::OnClick_GoToLobby() { GoToLobby(); }

// Old listeners are removed before the new ones are added, so one press runs one handler. ReStart
// leads to the stage selection and not straight into a quiz; entering Select is what clears the
// score and the answer counts.
void MbScene_Quiz::Awake() {
  MbWindow_QuizResult* result = _window_result.Get();
  if (!result) return;
  Engine::Ref<MbScene_Quiz> self(this);
  if (auto* b = result->ReStart.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([self] {
      ShellHooks::PlayEffect("Click");
      if (self) self->SetQuizState(eQuizSceneState::Select);
    });
  }
  if (auto* b = result->ShowRank.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      if (MbWindow_Ranking* page = MbWindow_Ranking::Instance()) page->OpenRankPage();
    });
  }
  if (auto* b = result->ExitQuiz.Get()) {
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      GoToLobby();
    });
  }
}

void MbScene_Quiz::OnEnable() {
  KScene::SetCurrent(this);
  if (MbRoot* root = MbRoot::Instance()) root->ChangeCameraController(eCameraControllerType::Normal);
  // SetQuizState ignores a request for the current state. This one gets through because
  // CurrentState starts as None and OnDisable puts it back to None.
  SetQuizState(eQuizSceneState::Select);
  // The flag pairs registering with unregistering, so a repeated enable does not add the handlers
  // a second time.
  if (!_registered) {
    KEventHandler::RegisterEvent(kStartQuizEvent, this, &MbScene_Quiz::OnStartQuiz);
    KEventHandler::RegisterEvent(kSetQuizCurrentScoreEvent, this, &MbScene_Quiz::OnSetQuizCurrentScore);
    KEventHandler::RegisterEvent(kQuizTimeOutEvent, this, &MbScene_Quiz::OnQuizTimeOut);
    KEventHandler::RegisterEvent(kPauseTimerEvent, this, &MbScene_Quiz::OnPauseTimer);
    _registered = true;
  }
}

void MbScene_Quiz::OnDisable() {
  if (_registered) {
    KEventHandler::UnregisterEvent(kPauseTimerEvent, this, &MbScene_Quiz::OnPauseTimer);
    KEventHandler::UnregisterEvent(kStartQuizEvent, this, &MbScene_Quiz::OnStartQuiz);
    KEventHandler::UnregisterEvent(kQuizTimeOutEvent, this, &MbScene_Quiz::OnQuizTimeOut);
    KEventHandler::UnregisterEvent(kSetQuizCurrentScoreEvent, this, &MbScene_Quiz::OnSetQuizCurrentScore);
    _registered = false;
  }
  // A quiz left in the middle is dropped: no result, no rewards; the next visit starts at the
  // stage selection.
  CurrentState = eQuizSceneState::None;
  KScene::OnDisable();
}

void MbScene_Quiz::OnStartQuiz() { SetQuizState(eQuizSceneState::PlayQuiz); }

void MbScene_Quiz::OnQuizTimeOut() {
  // Only a running quiz ends: a late raise (the timer and the last answer in one frame, a
  // delayed raise) after the result changes nothing.
  if (CurrentState != eQuizSceneState::PlayQuiz) return;
  SetQuizState(eQuizSceneState::Result);
}

void MbScene_Quiz::OnPauseTimer() {
  if (CurrentState != eQuizSceneState::PlayQuiz) return;
  if (UI_Timer* timer = _timer.Get()) timer->TogglePause();
}

void MbScene_Quiz::OnSetQuizCurrentScore(int value) {
  // An answer that lands after the quiz has ended (the same frame as the time-out) must not
  // change a result that has been given already.
  if (CurrentState != eQuizSceneState::PlayQuiz) return;
  int added = value;
  // The sign alone tells a wrong answer from a right one; a value of 0 would count as right.
  if (value < 0) {
    BonusCount = 0;
    ++FailCount;
  } else {
    ++AnswerCount;
    // The streak grows before the bonus is worked out, so even the first right answer earns one.
    // With a value of 20 and a streak starting at 0, successive right answers add 25, 30, 35, 40
    // and 45, and then stay at 45.
    BonusCount = std::min(BonusCount + 1, kMaxBonusCount);
    added = value + 5 * BonusCount;
  }
  // The total stops at 0: a wrong answer worth -20 on a score of 5 gives 0, not -15.
  CurrentScore = std::max(0, CurrentScore + added);
  ShowScore();
}

void MbScene_Quiz::ShowScore() {
  if (Engine::Text* label = Score.Get()) label->SetText(std::to_string(CurrentScore));
}

void MbScene_Quiz::SetQuizState(eQuizSceneState state) {
  if (state == CurrentState) return;
  MbWindow_QuizSelect* select = _window_select.Get();
  MbWindow_QuizPlay* play = _window_play.Get();
  MbWindow_QuizResult* result = _window_result.Get();
  if (select) select->CloseSubWindow();
  if (play) play->CloseSubWindow();
  if (result) result->CloseSubWindow();
  // The state is taken before the windows are filled, so events raised while entering it (a
  // stage without questions ends at once) meet the state they belong to.
  CurrentState = state;

  switch (state) {
    case eQuizSceneState::Select:
      // BonusCount is left alone here. After a quiz that ended with a streak of 3, the first right
      // answer of the next one is worth 20 + 5 * 4 = 40.
      AnswerCount = FailCount = CurrentScore = 0;
      ShowScore();
      if (select) {
        select->OpenSubWindow();
        select->Init();
      }
      break;
    case eQuizSceneState::PlayQuiz:
      if (UI_Timer* timer = _timer.Get()) timer->StartTimer(kQuizSeconds);
      if (play) {
        // StartQuiz must fill the queue before NextQuiz takes from it. The window opens last, when
        // its first question is already in place.
        play->StartQuiz();
        play->NextQuiz();
        play->OpenSubWindow();
      }
      break;
    case eQuizSceneState::Result:
      EnterResult();
      break;
    // Max and None have no window of their own, so all three stay closed.
    default:
      break;
  }
}

// Gives the rewards as well as showing them, so running it twice for one quiz would add the score
// and blocks twice. The state checks in OnQuizTimeOut and SetQuizState stop a second time-out from
// doing so. MbNetDataCenter::User must be set by now.
void MbScene_Quiz::EnterResult() {
  if (UI_Timer* timer = _timer.Get()) timer->StopTimer();
  MbWindow_QuizResult* result = _window_result.Get();
  MbWindow_QuizPlay* play = _window_play.Get();
  MbNetData_User& user = *MbNetDataCenter::User;
  const int grade = user.SchoolClass;
  const int stage = MbNetDataCenter::SelectStage;

  // SetQuizState has already closed the play window, but that window clears its list only when it
  // is next enabled, so the earned blocks can still be read here.
  if (result) result->SetRewardBlock(true, play ? play->RewardBlockList() : std::vector<eBlockType>{});
  user.AddScore(CurrentScore);
  const std::string rank = RankOf(FailCount);
  // Grade and stage count from 1 while the star store is indexed from 0: grade 2, stage 3 goes in
  // under 1 and 2. StageClear below takes both unshifted.
  if (StarDataManager* stars = StarDataManager::Instance()) stars->SetStageStars(grade - 1, stage - 1, 0, StarCount(rank));
  else Engine::Log::Warning("MbScene_Quiz: there is no star store; the stars of this quiz are not kept.");
  // The labels are filled after AddScore, so the cumulative score is read once this quiz has been
  // handed in.
  if (result) {
    auto set = [](const Engine::Ref<Engine::Text>& label, const std::string& text) {
      if (label) label->SetText(text);
    };
    set(result->QuziRank, rank);
    set(result->Score, std::to_string(CurrentScore));
    set(result->CumulativeScore, std::to_string(user.CumulativeScore));
    set(result->AnswerCount, std::to_string(AnswerCount));
    set(result->FailCount, std::to_string(FailCount));
  }
  if (!NetworkManager::isGuestLogin) NetworkManager::StageClear(grade, stage, 0);
  // The earned blocks, the score and the stars are kept at once, on the device and on the server.
  MbRecordKeeper::Save("a quiz result");
  if (result) result->OpenSubWindow();
}

}  // namespace Kavo::Mossbrick
