// The play window and the result on the shipped composition: question layout and texts, wrong
// then right on one question, reward goals and the blocks they earn, the result's slots and bonus
// block, and questions missing from the tables.
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_util.h"
#include "game/records/mb_record_keeper.h"
#include "tests/game/quiz/quiz_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

Engine::Vec2 SizeOf(const Engine::Ref<Engine::Text>& label) {
  return dynamic_cast<Engine::RectTransform*>(label->GetTransform())->SizeDelta();
}

std::shared_ptr<Engine::Sprite> BlockSprite(eBlockType type) {
  return ResourceManager::LoadSprite("01. Texture/PuzzleBlock/Block" + std::to_string(static_cast<int>(type)));
}

TEST_F(QuizTest, EachQuestionOfAStageShowsItsTextPictureChoicesAndHint) {
  StartStage(1);
  bool sawPicture = false, sawPlain = false;
  for (int n = 0; n < 25; ++n) {
    SCOPED_TRACE(n);
    const DataInfo_Quiz* q = play->CurrentQuestion();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->_id, 31000 + n);
    EXPECT_EQ(Shown(play->QuizNumber), "(" + std::to_string(n + 1) + " / 25)");
    EXPECT_EQ(Shown(play->Question), q->_quiz_content);
    EXPECT_EQ(Shown(play->Text_Hint), q->_hint);
    EXPECT_EQ(Shown(play->SuccessIndex), "정답 : " + std::to_string(q->_answer_index + 1) + "번");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Shown(play->Text_Answers[i]), q->_quiz_examples[i]);
    const bool picture = q->IsQuizImage();
    (picture ? sawPicture : sawPlain) = true;
    EXPECT_EQ(SizeOf(play->Question), Engine::Vec2(picture ? 556.5f : 1113.0f, 228.0f));
    EXPECT_EQ(play->QuestionImage->Owner()->ActiveSelf(), picture);
    if (picture) {
      EXPECT_EQ(play->QuestionImage->GetSprite(), ResourceManager::LoadSprite("01. Texture/3_1/" + q->_content_image_path));
    }
    AnswerRight();
  }
  EXPECT_TRUE(sawPicture);
  EXPECT_TRUE(sawPlain);
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::Result);
}

TEST_F(QuizTest, WrongTwiceThenRightOnOneQuestion) {
  StartStage(2);
  Play("R");  // 25, streak 1
  const int id = play->CurrentQuestion()->_id;
  AnswerWrong();
  EXPECT_EQ(quiz->CurrentScore, 5);
  EXPECT_EQ(Shown(play->Text_Explanation), play->CurrentQuestion()->_explanation);
  AnswerWrong();
  EXPECT_EQ(quiz->CurrentScore, 0);
  EXPECT_EQ(play->CurrentQuestion()->_id, id);
  EXPECT_EQ(Shown(play->QuizNumber), "(2 / 25)");
  AnswerRight();
  EXPECT_EQ(quiz->CurrentScore, 25);
  EXPECT_EQ(quiz->BonusCount, 1);
  EXPECT_EQ(Shown(play->QuizNumber), "(3 / 25)");
  // The hint opens and closes, and an answer closes it too.
  play->_Hit_Button->Press();
  EXPECT_TRUE(play->Popup_Hint->ActiveSelf());
  play->Button_Answers[RightIndex()]->Press();
  EXPECT_FALSE(play->Popup_Hint->ActiveSelf());
}

TEST_F(QuizTest, RewardGoalsEarnBlocksInOrderAndTheResultGivesThem) {
  StartStage(1);
  ASSERT_NE(play->RewardBlock, eBlockType::None);
  EXPECT_GE(play->RewardMaxCount, 1);
  EXPECT_LE(play->RewardMaxCount, 3);
  EXPECT_EQ(play->RewardIcon->GetSprite(), BlockSprite(play->RewardBlock));
  // A goal of one is reached by the next right answer; a new goal starts at 0.
  play->RewardBlock = eBlockType::Block2;
  play->RewardMaxCount = 1;
  AnswerRight();
  EXPECT_EQ(play->RewardBlockList(), (std::vector<eBlockType>{eBlockType::Block2}));
  ASSERT_NE(play->RewardBlock, eBlockType::None);
  EXPECT_EQ(play->RewardCount, 0);
  EXPECT_EQ(Shown(play->RewardCondition), "( 0 / " + std::to_string(play->RewardMaxCount) + " )");
  // A goal of two: a wrong answer does not count, two right ones do.
  play->RewardBlock = eBlockType::Block0;
  play->RewardMaxCount = 2;
  Play("RW");
  EXPECT_EQ(Shown(play->RewardCondition), "( 1 / 2 )");
  EXPECT_EQ(play->RewardBlockList().size(), 1u);
  Play("R");
  EXPECT_EQ(play->RewardBlockList(), (std::vector<eBlockType>{eBlockType::Block2, eBlockType::Block0}));

  const MbBlockCounts before = MbNetDataCenter::User->BlockCounts;
  EndQuiz();
  Engine::SceneObject* slots = result->RewardRoot.Get();
  ASSERT_EQ(slots->ChildCount(), 25);
  EXPECT_TRUE(slots->Child(0)->ActiveSelf());
  EXPECT_TRUE(slots->Child(1)->ActiveSelf());
  EXPECT_EQ(slots->Child(0)->GetComponent<Engine::Image>()->GetSprite(), BlockSprite(eBlockType::Block2));
  EXPECT_EQ(slots->Child(1)->GetComponent<Engine::Image>()->GetSprite(), BlockSprite(eBlockType::Block0));
  for (int k = 2; k < 25; ++k) EXPECT_FALSE(slots->Child(k)->ActiveSelf()) << k;
  ASSERT_TRUE(result->BonusBlock->Owner()->ActiveInHierarchy());
  const eBlockType bonus = result->LastBonusBlock();
  EXPECT_EQ(result->BonusBlock->GetSprite(), BlockSprite(bonus));
  MbBlockCounts expected = before;
  expected[eBlockType::Block2] += 1;
  expected[eBlockType::Block0] += 1;
  expected[bonus] += 1;
  EXPECT_EQ(MbNetDataCenter::User->BlockCounts, expected);
  // Closing the result hides the bonus block; the open goal of the last quiz is dropped.
  result->ReStart->Press();
  EXPECT_FALSE(result->BonusBlock->Owner()->ActiveSelf());
  EXPECT_EQ(play->RewardBlock, eBlockType::None);
}

// Over a whole quiz the goals ask for one, two and three right answers; the result is kept with
// the child's record at once; and the next quiz's result gives only what that quiz earned.
TEST_F(QuizTest, GoalsOfOneToThreeAndEachResultGivesItsOwnQuizsBlocks) {
  KUtil::SetRandomSeed(5);
  MbRecordKeeper::OnSessionReady("", "손님");  // the guest: the record is kept on this device
  std::set<int> goals;
  StartStage(1);
  for (int n = 0; n < 25; ++n) {
    if (play->RewardCount == 0) goals.insert(play->RewardMaxCount);
    AnswerRight();
  }
  ASSERT_EQ(quiz->CurrentState, eQuizSceneState::Result);
  EXPECT_EQ(goals, (std::set<int>{1, 2, 3}));
  const std::size_t earned = play->RewardBlockList().size();
  EXPECT_GE(earned, 9u);
  const nlohmann::json kept = nlohmann::json::parse(Engine::StoredSettings::GetString(MbRecordKeeper::kStoredKey, "{}"));
  ASSERT_TRUE(kept.contains("record"));
  EXPECT_EQ(kept["record"]["score"], MbNetDataCenter::User->CumulativeScore);
  const MbBlockCounts& now = MbNetDataCenter::User->BlockCounts;
  EXPECT_EQ(kept["record"]["blocks"], nlohmann::json({now[0], now[1], now[2], now[3]}));

  result->ReStart->Press();
  StartStage(2);
  const int before = TotalBlocks();
  EndQuiz();
  Engine::SceneObject* slots = result->RewardRoot.Get();
  for (int k = 0; k < slots->ChildCount(); ++k) EXPECT_FALSE(slots->Child(k)->ActiveSelf()) << k;
  EXPECT_EQ(TotalBlocks(), before + 1);
}

TEST_F(QuizTest, AQuizWithoutEarnedBlocksStillGivesTheBonusBlock) {
  StartStage(3);
  const int before = TotalBlocks();
  EndQuiz();
  Engine::SceneObject* slots = result->RewardRoot.Get();
  for (int k = 0; k < slots->ChildCount(); ++k) EXPECT_FALSE(slots->Child(k)->ActiveSelf()) << k;
  EXPECT_TRUE(result->BonusBlock->Owner()->ActiveInHierarchy());
  EXPECT_EQ(TotalBlocks(), before + 1);
  // Blocks beyond the slots are neither shown nor given.
  result->SetRewardBlock(false, std::vector<eBlockType>(30, eBlockType::Block1));
  EXPECT_EQ(TotalBlocks(), before + 1 + 25);
}

class QuizMissingQuestionsTest : public QuizTest {
 protected:
  // Takes questions of grade 3, stage 1 out of the tables for the test.
  void Remove(int first, int last) {
    auto& dict = DataInfoManager::Instance()->_quiz_dic;
    for (int n = first; n <= last; ++n)
      if (auto* found = dict.Find(31000 + n)) {
        _removed[31000 + n] = *found;
        dict.Remove(31000 + n);
      }
  }
  void TearDown() override {
    if (DataInfoManager* data = DataInfoManager::Instance())
      for (auto& [id, record] : _removed) data->_quiz_dic.Set(id, record);
    QuizTest::TearDown();
  }
  std::map<int, std::shared_ptr<DataInfo_Quiz>> _removed;
};

TEST_F(QuizMissingQuestionsTest, AMissingQuestionIsSkipped) {
  Remove(1, 1);
  StartStage(1);
  AnswerRight();
  ASSERT_NE(play->CurrentQuestion(), nullptr);
  EXPECT_EQ(play->CurrentQuestion()->_id, 31002);
  EXPECT_EQ(Shown(play->QuizNumber), "(3 / 25)");
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "question 31001 is not in the tables"));
}

TEST_F(QuizMissingQuestionsTest, AStageWithoutQuestionsEndsAtOnce) {
  Remove(0, 24);
  StartStage(1);
  EXPECT_EQ(play->CurrentQuestion(), nullptr);
  EXPECT_EQ(Shown(play->Question), "");
  Frames(2);
  EXPECT_EQ(quiz->CurrentState, eQuizSceneState::Result);
  EXPECT_EQ(Shown(result->AnswerCount), "0");
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
