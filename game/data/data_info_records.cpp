#include "game/data/data_info_records.h"

namespace Kavo::Mossbrick {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

}  // namespace

void DataInfo_Quiz::Parse(const std::vector<std::string>& inputData) {
  RequireColumns(inputData, kColumns, "DataInfo_Quiz");
  _id = ParseInt(inputData[0]);
  _quiz_content = ReplaceAll(ReplaceAll(inputData[1], "{", "<color=#ff0000ff>"), "}", "</color>");
  if (ParseBool(inputData[2]))
    _content_image_path = "Q_" + std::to_string(_id / 10000) + "_" + std::to_string(_id % 10000 / 1000) + "_" +
                          std::to_string(_id % 1000);
  for (std::size_t i = 0; i < 4; ++i) _quiz_examples[i] = inputData[3 + i];
  auto answer = TryParseLong(inputData[7]);
  _answer_index = answer ? static_cast<int>(*answer) - 1 : -1;
  _hint = inputData[8];
  _explanation = inputData[9];
  _explanation_image_path = inputData[10];
}

int DataInfo_Furniture::BlockCount(int blockType) const {
  switch (blockType) {
    case 0: return block0_count;
    case 1: return block1_count;
    case 2: return block2_count;
    case 3: return block3_count;
    default: return 0;
  }
}

void DataInfo_Furniture::Parse(const std::vector<std::string>& inputData) {
  RequireColumns(inputData, kColumns, "DataInfo_Furniture");
  _id = inputData[0];
  _name = inputData[1];
  block0_count = ParseInt(inputData[2]);
  block1_count = ParseInt(inputData[3]);
  block2_count = ParseInt(inputData[4]);
  block3_count = ParseInt(inputData[5]);
  max_count = ParseInt(inputData[6]);
}

}  // namespace Kavo::Mossbrick
