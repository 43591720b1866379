#include "game/data/data_info_records.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "game/data/byte_scan.h"

namespace Kavo::Mossbrick {

namespace {

constexpr std::string_view kRedOpen = "<color=#ff0000ff>";
constexpr std::string_view kRedClose = "</color>";

// Braces mark words shown in red: each becomes a colour tag. A cell without braces is its own
// text; one with braces is written once into the table's bytes, in room of its exact size.
std::string_view QuizText(std::string_view cell, TableText& table) {
  const char* const begin = cell.data();
  const char* const end = begin + cell.size();
  // The braces' places are kept from the look that counts them, up to a question's worth; a
  // cell with more is looked over again as it is written.
  constexpr std::size_t kKept = 32;
  const char* braces[kKept];
  std::size_t count = 0, opens = 0;
  ByteScan::ForEachEither(begin, end, '{', '}', [&](const char* p) {
    if (count < kKept) braces[count] = p;
    ++count;
    opens += *p == '{';
  });
  if (count == 0) return cell;
  const std::size_t size = cell.size() + opens * (kRedOpen.size() - 1) + (count - opens) * (kRedClose.size() - 1);
  char* const room = table.Room(size);
  char* out = room;
  const char* run = begin;
  const auto put = [&](const char* p) {
    std::memcpy(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
    // Each tag's own size, known here, lets the copy be a few stores rather than a call.
    if (*p == '{') {
      std::memcpy(out, kRedOpen.data(), kRedOpen.size());
      out += kRedOpen.size();
    } else {
      std::memcpy(out, kRedClose.data(), kRedClose.size());
      out += kRedClose.size();
    }
    run = p + 1;
  };
  if (count <= kKept) {
    for (std::size_t i = 0; i < count; ++i) put(braces[i]);
  } else {
    ByteScan::ForEachEither(begin, end, '{', '}', put);
  }
  std::memcpy(out, run, static_cast<std::size_t>(end - run));
  out += end - run;
  return table.Keep(room, static_cast<std::size_t>(out - room));
}

}  // namespace

void DataInfo_Quiz::Parse(const std::vector<std::string>& inputData) {
  // The texts become one tab-separated row of the record's own bytes, each text a cell whose line
  // breaks are written where it stands. Texts that came through the loader's column split hold
  // no backslash-n pairs any more, so this changes nothing for them.
  RequireColumns(inputData, kColumns, "DataInfo_Quiz");
  std::size_t size = inputData.size();
  for (const auto& text : inputData) size += text.size();
  std::string row;
  row.reserve(size);
  for (std::size_t i = 0; i < inputData.size(); ++i) {
    if (i) row += '\t';
    row += inputData[i];
  }
  auto table = std::make_shared<TableText>(std::move(row));
  // Split by the texts' own sizes: a text may hold a tab of its own.
  std::vector<std::string_view> cells;
  cells.reserve(inputData.size());
  std::size_t at = 0;
  for (const auto& text : inputData) {
    cells.push_back(table->LineBreaks(table->Bytes().substr(at, text.size())));
    at += text.size() + 1;
  }
  ParseCells(cells, table);
}

void DataInfo_Quiz::ParseCells(std::span<const std::string_view> cells, const std::shared_ptr<TableText>& table) {
  RequireColumns(cells.size(), kColumns, "DataInfo_Quiz");
  // Held before any view into it is taken, so no text outlives its bytes.
  _texts = table;
  _id = ParseInt(cells[0]);
  _quiz_content = QuizText(cells[1], *table);
  _content_image_path.clear();
  if (ParseBool(cells[2])) {
    // "Q_{grade}_{stage}_{number}", written in place: short enough for the text's own room.
    char name[48] = "Q_";
    char* at = std::to_chars(name + 2, name + 16, _id / 10000).ptr;
    *at++ = '_';
    at = std::to_chars(at, name + 32, _id % 10000 / 1000).ptr;
    *at++ = '_';
    at = std::to_chars(at, name + 47, _id % 1000).ptr;
    _content_image_path.assign(name, at);
  }
  for (std::size_t i = 0; i < 4; ++i) _quiz_examples[i] = cells[3 + i];
  auto answer = TryParseLong(cells[7]);
  _answer_index = (answer && *answer >= 1 - static_cast<long long>(INT32_MAX) && *answer <= INT32_MAX)
                      ? static_cast<int>(*answer) - 1
                      : -1;
  _hint = cells[8];
  _explanation = cells[9];
  _explanation_image_path = cells[10];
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
