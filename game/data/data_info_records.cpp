#include "game/data/data_info_records.h"

#include <cstring>

namespace Kavo::Mossbrick {

namespace {

// Braces mark words shown in red: one pass that copies the runs between braces and writes the
// colour tags in their place.
std::string ColourBraces(std::string& text) {
  // Table text holds no NUL, so the C library's set search can skip to each brace.
  const char* p = std::strpbrk(text.c_str(), "{}");
  if (!p) return std::move(text);
  std::string out;
  out.reserve(text.size() + 64);
  const char* run = text.c_str();
  while (p) {
    out.append(run, static_cast<std::size_t>(p - run));
    out += *p == '{' ? "<color=#ff0000ff>" : "</color>";
    run = p + 1;
    p = std::strpbrk(run, "{}");
  }
  out.append(run);
  return out;
}

}  // namespace

void DataInfo_Quiz::Parse(const std::vector<std::string>& inputData) {
  auto copy = inputData;
  Parse(std::move(copy));
}

void DataInfo_Quiz::Parse(std::vector<std::string>&& inputData) {
  RequireColumns(inputData, kColumns, "DataInfo_Quiz");
  _id = ParseInt(inputData[0]);
  _quiz_content = ColourBraces(inputData[1]);
  _content_image_path.clear();
  if (ParseBool(inputData[2]))
    _content_image_path = "Q_" + std::to_string(_id / 10000) + "_" + std::to_string(_id % 10000 / 1000) + "_" +
                          std::to_string(_id % 1000);
  for (std::size_t i = 0; i < 4; ++i) _quiz_examples[i] = std::move(inputData[3 + i]);
  auto answer = TryParseLong(inputData[7]);
  _answer_index = (answer && *answer >= 1 - static_cast<long long>(INT32_MAX) && *answer <= INT32_MAX)
                      ? static_cast<int>(*answer) - 1
                      : -1;
  _hint = std::move(inputData[8]);
  _explanation = std::move(inputData[9]);
  _explanation_image_path = std::move(inputData[10]);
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
