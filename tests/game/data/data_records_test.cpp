/*
 * Checks how tab-separated rows become question and furniture records, and how whole tables reach
 * the manager's dictionaries. Some tests split one row and bind it directly; others write a small
 * table and load it through the parser or the manager, and the last one reads the shipped tables.
 * Question texts are views into stored bytes rather than strings of their own, so their lifetime
 * is tested as well as their content. The manager is a single shared instance, so the
 * shipped-table test resets the world before and after using it.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/data/data_info_manager.h"
#include "table_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

class DataRecordsTest : public MbTest::TableFixture {};

std::vector<std::string> Split(const std::string& row) { return CsvParser::SplitColumns(row); }

TEST_F(DataRecordsTest, QuizRowBinding) {
  // A question row has eleven columns: id, question, picture flag, four choices, answer, hint,
  // explanation and explanation picture. A trailing tab in a row stands for an empty last column
  // and cannot be dropped.
  struct Case {
    const char* name;
    std::string row;
    std::string content, image;
    int answer;
  };
  // Twenty pairs, {0} to {19}, with the expected text built alongside. Each pair of braces grows
  // into much longer colour tags, so the bound text is far longer than the row it came from.
  std::string many, manyShown;
  for (int i = 0; i < 20; ++i) {
    many += "{" + std::to_string(i) + "}";
    manyShown += "<color=#ff0000ff>" + std::to_string(i) + "</color>";
  }
  // The answer column counts from 1 and the index from 0, so 4 gives 3, and text that is no number
  // gives -1. The picture name splits the id into first digit, second digit and the rest as a
  // number: 64024 becomes Q_6_4_24. In the line-break case a doubled backslash before n keeps its
  // first backslash, and the second one forms the break.
  const std::vector<Case> cases = {
      {"picture flag, braces to colour tags", "31000\t{602 + 145}를 {계산}\tTrue\ta\tb\tc\td\t4\th\te\tx",
       "<color=#ff0000ff>602 + 145</color>를 <color=#ff0000ff>계산</color>", "Q_3_1_0", 3},
      {"flag in any case; no braces", "42207\t그대로\tfALSE\ta\tb\tc\td\t1\th\te\t", "그대로", "", 0},
      {"odd flag text counts as false", "42207\tq\tyes\ta\tb\tc\td\t2\th\te\t", "q", "", 1},
      {"picture name without leading zeros", "64024\tq\tTRUE\ta\tb\tc\td\t2\th\te\t", "q", "Q_6_4_24", 1},
      {"empty answer: no choice is right", "42207\tq\tFalse\ta\tb\tc\td\t\th\te\t", "q", "", -1},
      {"answer that is not a number", "42207\tq\tFalse\ta\tb\tc\td\tthree\th\te\t", "q", "", -1},
      // Line breaks next to and between the marks; a lone backslash and one before another stay.
      {"line breaks among the braces", "42207\t{a}\\n{b}\\\\n c\\\tFalse\ta\tb\tc\td\t1\th\te\t",
       "<color=#ff0000ff>a</color>\n<color=#ff0000ff>b</color>\\\n c\\", "", 0},
      {"forty braces", "42207\t" + many + "\tFalse\ta\tb\tc\td\t1\th\te\t", manyShown, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataInfo_Quiz quiz;
    quiz.Parse(Split(c.row));
    EXPECT_EQ(quiz._quiz_content, c.content);
    EXPECT_EQ(quiz._content_image_path, c.image);
    // A record counts as having a picture exactly when a picture name was made, so the flag and
    // the path cannot disagree.
    EXPECT_EQ(quiz.IsQuizImage(), !c.image.empty());
    EXPECT_EQ(quiz._answer_index, c.answer);
  }
  DataInfo_Quiz quiz;
  quiz.Parse(Split("31000\tq\tFalse\t1\t2\\n3\t3\t4\t1\thint\\nnext\texpl\tpic"));
  EXPECT_EQ(quiz._quiz_examples, (std::array<std::string_view, 4>{"1", "2\n3", "3", "4"}));
  EXPECT_EQ(quiz._hint, "hint\nnext");
  EXPECT_EQ(quiz._explanation, "expl");
  EXPECT_EQ(quiz._explanation_image_path, "pic");
  // This row ends without the last tab, so it has ten columns. A missing column is an error, while
  // an empty one is allowed.
  EXPECT_THROW(quiz.Parse(Split("31000\tq\tFalse\ta\tb\tc\td\t1\th\te")), CsvRowError);
}

// A question's texts live in its table's bytes: a record (and a copy of it) held after its
// table is gone, or after the record it was copied from is bound again, keeps them.
TEST_F(DataRecordsTest, QuestionTextsOutliveTheirTable) {
  WriteTable("03. Data/Q3",
             "ID\tQuestion\tIsImage\tE1\tE2\tE3\tE4\tAnswer\tHint\tExplanation\tPicture\n"
             "31000\t{빨간} 글자와 긴 문제 하나\tFalse\t첫째 보기\t둘째\\n보기\tc\td\t2\t힌트 하나\t풀이 하나\\n다음 줄\t\n"
             "31001\t두 번째 문제\tTrue\ta\tb\tc\td\t1\th\te\tpic\n");
  std::shared_ptr<DataInfo_Quiz> held;
  std::shared_ptr<CsvData_base> clone;
  {
    // The dictionary lives only inside this block. After it, the held record and the clone must
    // keep the text bytes alive by themselves.
    TableDictionary<int, std::shared_ptr<DataInfo_Quiz>> quiz;
    ASSERT_TRUE(CsvParser::Load(quiz, "Q3", std::string("03. Data/")));
    held = quiz.at(31000);
    clone = quiz.at(31001)->Clone();
  }
  EXPECT_EQ(held->_quiz_content, "<color=#ff0000ff>빨간</color> 글자와 긴 문제 하나");
  EXPECT_EQ(held->_quiz_examples, (std::array<std::string_view, 4>{"첫째 보기", "둘째\n보기", "c", "d"}));
  EXPECT_EQ(held->_hint, "힌트 하나");
  EXPECT_EQ(held->_explanation, "풀이 하나\n다음 줄");
  EXPECT_EQ(held->_answer_index, 1);
  // Clone returns the base type, so the cast is needed to reach the question fields. The source is
  // known to be a question record.
  const auto& copied = static_cast<const DataInfo_Quiz&>(*clone);
  EXPECT_EQ(copied._quiz_content, "두 번째 문제");
  EXPECT_EQ(copied._content_image_path, "Q_3_1_1");
  EXPECT_EQ(copied._explanation_image_path, "pic");

  DataInfo_Quiz bound;
  bound.Parse(Split("31000\t{q}\tFalse\ta\tb\tc\td\t1\th\te\t"));
  // The copy shares or keeps the bytes of the first row. Binding the original to a second row must
  // replace its own views without changing what the copy points to.
  DataInfo_Quiz copy = bound;
  bound.Parse(Split("31001\tother\tFalse\tw\tx\ty\tz\t1\th\te\t"));
  EXPECT_EQ(copy._quiz_content, "<color=#ff0000ff>q</color>");
  EXPECT_EQ(copy._quiz_examples[0], "a");
  EXPECT_EQ(bound._quiz_examples[0], "w");
}

TEST_F(DataRecordsTest, FurnitureRowBinding) {
  DataInfo_Furniture f;
  // The four columns after the name are block counts, and the last is the maximum. A count that is
  // not a number, like "many" here, becomes 0 instead of failing the row.
  f.Parse(Split("Chair\t의자\t2\tmany\t0\t1\t3"));
  EXPECT_EQ(f._id, "Chair");
  EXPECT_EQ(f._name, "의자");
  EXPECT_EQ(f.block0_count, 2);
  EXPECT_EQ(f.block1_count, 0);
  EXPECT_EQ(f.BlockCount(3), 1);
  // Valid block indices are 0 to 3; an index past them gives 0 rather than reading outside the
  // counts.
  EXPECT_EQ(f.BlockCount(4), 0);
  EXPECT_EQ(f.max_count, 3);
  // Six columns instead of seven: a bad number is tolerated, a missing column is not.
  EXPECT_THROW(f.Parse(Split("Chair\t의자\t2\t1\t0\t1")), CsvRowError);
}

TEST_F(DataRecordsTest, AShortRowEndsItsOwnTableOnly) {
  WriteTable("03. Data/Q3", "ID\n31000\tq\tFalse\ta\tb\tc\td\t1\th\te\t\n31001\tshort\n");
  WriteTable("03. Data/Q4", "ID\n41000\tq\tFalse\ta\tb\tc\td\t1\th\te\t\n");
  // Capturing starts before the manager is added, because adding it loads the tables and logs the
  // error.
  Engine::LogCapture log;
  auto* object = Engine::World::CreateObject("Data");
  // The error is logged with its table and line; the rows before it and the other tables load.
  object->AddComponent<DataInfoManager>();
  auto* manager = DataInfoManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->_quiz_dic.Contains(31000));
  EXPECT_FALSE(manager->_quiz_dic.Contains(31001));
  EXPECT_TRUE(manager->_quiz_dic.Contains(41000));
  EXPECT_FALSE(manager->_furniture_dic.empty());
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "\"Q3\", line 3"));
}

// The tables shipped with the game: every grade has six stages of 25 questions that bind.
TEST(ShippedTables, LoadCompletely) {
  // This test does not use the table fixture, so it clears the world itself.
  Engine::World::Reset();
  Engine::LogCapture log;
  auto* manager = DataInfoManager::Initialize();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(DataInfoManager::IsLoad());
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
  for (int grade = 3; grade <= 6; ++grade)
    for (int stage = 1; stage <= 6; ++stage)
      for (int n = 0; n < 25; ++n) {
        const auto* quiz = manager->FindQuiz(grade, stage, n);
        // Question numbers start at 0, so each stage is asked for 0 to 24, which makes 4 * 6 * 25
        // = 600 lookups.
        ASSERT_NE(quiz, nullptr) << grade << "/" << stage << "/" << n;
        // An answer that could not be read binds as -1, so this range check also shows that each
        // question has a right choice.
        EXPECT_GE(quiz->_answer_index, 0);
        EXPECT_LE(quiz->_answer_index, 3);
      }
  ASSERT_FALSE(manager->_furniture_dic.empty());
  EXPECT_EQ(manager->_furniture_dic.begin()->first, "Chair");  // table order

  // A second manager in the same process loads nothing and does not take over.
  auto* second = Engine::World::CreateObject("Second")->AddComponent<DataInfoManager>();
  EXPECT_EQ(DataInfoManager::Instance(), manager);
  EXPECT_TRUE(second->_quiz_dic.empty());
  // Clears both managers so that a later test does not find this one's instance.
  Engine::World::Reset();
}

}  // namespace
