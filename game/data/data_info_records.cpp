#include "game/data/data_info_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Kavo::Mossbrick {

namespace {

// The first `c` in [from, end), or end.
const char* FindByte(const char* from, const char* end, char c) {
  const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return at ? static_cast<const char*>(at) : end;
}

// Braces mark words shown in red and backslash-n pairs are line breaks: one pass over the cell
// that copies the runs between them and writes the colour tags and line feeds in their place.
// Each kind of mark is searched for on its own, so the runs between marks are skipped quickly.
std::string QuizText(std::string_view cell) {
  const char* const end = cell.data() + cell.size();
  const char* open = FindByte(cell.data(), end, '{');
  const char* close = FindByte(cell.data(), end, '}');
  const char* slash = FindByte(cell.data(), end, '\\');
  if (open == end && close == end && slash == end) return std::string(cell);
  std::string out;
  out.reserve(cell.size() + 64);
  const char* run = cell.data();
  while (true) {
    const char* p = std::min({open, close, slash});
    if (p == end) break;
    if (p == slash) {
      slash = FindByte(p + 1, end, '\\');
      if (p + 1 == end || p[1] != 'n') continue;
      out.append(run, p);
      out += '\n';
      run = p + 2;
      continue;
    }
    out.append(run, p);
    if (p == open) {
      out += "<color=#ff0000ff>";
      open = FindByte(p + 1, end, '{');
    } else {
      out += "</color>";
      close = FindByte(p + 1, end, '}');
    }
    run = p + 1;
  }
  out.append(run, end);
  return out;
}

}  // namespace

void DataInfo_Quiz::Parse(const std::vector<std::string>& inputData) {
  // Texts that came through the loader's column split hold no backslash-n pairs any more, so
  // reading them as cells again changes nothing.
  std::vector<std::string_view> cells(inputData.begin(), inputData.end());
  ParseCells(cells);
}

void DataInfo_Quiz::ParseCells(const std::vector<std::string_view>& cells) {
  RequireColumns(cells.size(), kColumns, "DataInfo_Quiz");
  _id = ParseInt(cells[0]);
  _quiz_content = QuizText(cells[1]);
  _content_image_path.clear();
  if (ParseBool(cells[2]))
    _content_image_path = "Q_" + std::to_string(_id / 10000) + "_" + std::to_string(_id % 10000 / 1000) + "_" +
                          std::to_string(_id % 1000);
  for (std::size_t i = 0; i < 4; ++i) AssignCellText(_quiz_examples[i], cells[3 + i]);
  auto answer = TryParseLong(cells[7]);
  _answer_index = (answer && *answer >= 1 - static_cast<long long>(INT32_MAX) && *answer <= INT32_MAX)
                      ? static_cast<int>(*answer) - 1
                      : -1;
  AssignCellText(_hint, cells[8]);
  AssignCellText(_explanation, cells[9]);
  AssignCellText(_explanation_image_path, cells[10]);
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
