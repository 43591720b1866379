#pragma once
// MbWindow_QuizResult: the last screen of the quiz: the child's name, the rank letter, the score
// of the quiz and the cumulative score, the counts of right and wrong answers, the blocks earned
// and one bonus block, with play-again and exit buttons (wired by the quiz scene). The blocks it
// shows are given here: each one is added to the child's block counts.
#include <vector>

#include "engine/core/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/server/mb_net_data.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbWindow_QuizResult : public SubWindow {
 public:
  // Its children, in order, are the slots of the earned blocks, each with an image.
  Engine::Ref<Engine::SceneObject> RewardRoot;
  Engine::Ref<Engine::Image> BonusBlock;
  Engine::Ref<Engine::Text> UserName;
  Engine::Ref<Engine::Text> QuziRank;
  Engine::Ref<Engine::Text> Score;
  Engine::Ref<Engine::Text> CumulativeScore;
  Engine::Ref<Engine::Text> AnswerCount;
  Engine::Ref<Engine::Text> FailCount;
  Engine::Ref<Engine::Button> ReStart;
  Engine::Ref<Engine::Button> ShowRank;
  Engine::Ref<Engine::Button> ExitQuiz;

  // Shows and gives the earned blocks (one slot each, in order; blocks beyond the slots are
  // neither shown nor given) and, when `isBonus`, one random bonus block.
  void SetRewardBlock(bool isBonus, const std::vector<eBlockType>& blocks);
  void Init() override {}

  // The kind of the last bonus block given (None before the first).
  eBlockType LastBonusBlock() const { return _lastBonus; }

  BOOST_DESCRIBE_CLASS(MbWindow_QuizResult, (SubWindow),
                       (RewardRoot, BonusBlock, UserName, QuziRank, Score, CumulativeScore, AnswerCount, FailCount,
                        ReStart, ShowRank, ExitQuiz),
                       (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  eBlockType _lastBonus = eBlockType::None;
};

}  // namespace Kavo::Mossbrick
