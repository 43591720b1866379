#pragma once
// The two kinds of static game data: quiz questions (tables "Q3".."Q6", one per school grade)
// and furniture recipes (table "Furnitures"). Both bind their columns by position.
#include <string>
#include <vector>

#include "game/data/csv_record.h"

namespace Kavo::Mossbrick {

// One quiz question. Its id is grade x 10000 + stage x 1000 + number (0-24).
class DataInfo_Quiz : public CsvRecord<DataInfo_Quiz> {
 public:
  static constexpr std::size_t kColumns = 11;

  int _id = 0;
  // Braces in the table mark words shown in red: "{" and "}" become colour tags.
  std::string _quiz_content;
  // "Q_{grade}_{stage}_{number}" when the row's picture flag is set, else empty.
  std::string _content_image_path;
  std::vector<std::string> _quiz_examples = std::vector<std::string>(4);
  // 0-3; -1 when the table's answer cell is not a number, so no choice is right.
  int _answer_index = -1;
  std::string _hint;
  std::string _explanation;
  std::string _explanation_image_path;

  bool IsQuizImage() const { return !_content_image_path.empty(); }

  void Parse(const std::vector<std::string>& inputData) override;
  void ParseCells(const std::vector<std::string_view>& cells) override;

  BOOST_DESCRIBE_CLASS(DataInfo_Quiz, (), (_id, _quiz_content, _content_image_path, _quiz_examples, _answer_index,
                                           _hint, _explanation, _explanation_image_path),
                       (), ())
};

// One furniture recipe: the blocks of each kind it costs and how many picture variants it has.
class DataInfo_Furniture : public CsvRecord<DataInfo_Furniture> {
 public:
  static constexpr std::size_t kColumns = 7;

  std::string _id;
  std::string _name;
  int block0_count = 0;
  int block1_count = 0;
  int block2_count = 0;
  int block3_count = 0;
  int max_count = 0;

  // The count of block kind 0-3 (Block0..Block3); 0 for any other index.
  int BlockCount(int blockType) const;

  using CsvData_base::Parse;
  void Parse(const std::vector<std::string>& inputData) override;

  BOOST_DESCRIBE_CLASS(DataInfo_Furniture, (),
                       (_id, _name, block0_count, block1_count, block2_count, block3_count, max_count), (), ())
};

}  // namespace Kavo::Mossbrick
