#pragma once
// The two kinds of static game data: quiz questions (tables "Q3".."Q6", one per school grade)
// and furniture recipes (table "Furnitures"). Both bind their columns by position.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/csv_record.h"

namespace Kavo::Mossbrick {

// One quiz question. Its id is grade x 10000 + stage x 1000 + number (0-24). Its texts are views
// into its table's bytes, which the record holds; copies of the record share them.
class DataInfo_Quiz : public CsvRecord<DataInfo_Quiz> {
 public:
  static constexpr std::size_t kColumns = 11;

  // Written out, so that a record made as `DataInfo_Quiz()` (as a table's records are) takes only
  // the member initializers below: a default constructor the compiler writes has the object
  // zero-filled first, and that fill was a tenth of making a table's records.
  DataInfo_Quiz() noexcept {}

  int _id = 0;
  // Braces in the table mark words shown in red: "{" and "}" become colour tags.
  std::string_view _quiz_content;
  // "Q_{grade}_{stage}_{number}" when the row's picture flag is set, else empty.
  std::string _content_image_path;
  std::array<std::string_view, 4> _quiz_examples{};
  // 0-3; -1 when the table's answer cell is not a number, so no choice is right.
  int _answer_index = -1;
  std::string_view _hint;
  std::string_view _explanation;
  std::string_view _explanation_image_path;

  bool IsQuizImage() const { return !_content_image_path.empty(); }

  // The row's texts are copied into bytes of the record's own.
  void Parse(const std::vector<std::string>& inputData) override;
  void ParseCells(std::span<const std::string_view> cells, const std::shared_ptr<TableText>& table) override;
  // A question binds by position however its table is loaded: its texts need bytes to live in.
  void AutoParse(const std::vector<std::string>& inputData) override { Parse(inputData); }
  using CsvRecord<DataInfo_Quiz>::AutoParse;

  BOOST_DESCRIBE_CLASS(DataInfo_Quiz, (), (_id, _quiz_content, _content_image_path, _quiz_examples, _answer_index,
                                           _hint, _explanation, _explanation_image_path),
                       (), ())

 private:
  // The bytes the texts above are views of.
  std::shared_ptr<const TableText> _texts;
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
