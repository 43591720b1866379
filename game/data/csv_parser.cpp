/*
 * Does the work behind table loading that does not depend on the record type: fetching a table's
 * text, cutting lines into cells, handing the cells to a record, and writing records back. A load
 * gets its bytes here, splits each row either into views or into reused strings, and binds it
 * through a wrapper that turns a record's exception into a CsvParseError with table and line.
 * Header columns live in one map for the whole process, filled by loads and read again for width
 * warnings and saving. Saving without a column list therefore relies on an earlier load of the
 * same table name.
 */
#include "game/data/csv_parser.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/paths.h"
#include "engine/resources/resources.h"
#include "engine/resources/text_asset.h"

namespace Kavo::Mossbrick {

// Folder and file name are joined without adding a separator, so a folder passed by a caller needs
// its closing slash too.
const std::string CsvParser::s_data_path = "DataInfo/";

namespace {

// Table name -> header columns; the first load of a name wins.
std::map<std::string, std::vector<std::string>>& TextfileAttributes() {
  // Built on the first call, so it is ready whatever order the program's other statics are
  // initialised in.
  static std::map<std::string, std::vector<std::string>> s_textfile_attributes;
  return s_textfile_attributes;
}

}  // namespace

// After this the next load of a table stores its header afresh.
void CsvParser::Reset() { TextfileAttributes().clear(); }

// Gives a copy, which stays valid after Reset.
std::vector<std::string> CsvParser::Header(const std::string& fileName) {
  auto& store = TextfileAttributes();
  auto it = store.find(fileName);
  return it == store.end() ? std::vector<std::string>{} : it->second;
}

void CsvParser::StoreHeader(const std::string& fileName, std::vector<std::string> header) {
  // try_emplace leaves an existing entry alone, so reloading a table under the same name does not
  // change its stored columns.
  TextfileAttributes().try_emplace(fileName, std::move(header));
}

std::vector<std::string> CsvParser::SplitColumns(std::string_view line) {
  std::vector<std::string> columns;
  columns.reserve(12);
  SplitColumnsInto(line, columns);
  return columns;
}

// Backslash-n pairs are left untouched here; SplitRowInto is the form that converts them.
void CsvParser::SplitColumnsInto(std::string_view line, std::vector<std::string>& columns) {
  // Assigning into the strings already there keeps their buffers from row to row.
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    const std::string_view piece = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (count < columns.size()) columns[count].assign(piece);
    else columns.emplace_back(piece);
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Cuts off strings left from a longer row before: after a row of 9 cells, a row of 7 must not
  // show the last two again.
  columns.resize(count);
}

// Gives at least one cell, an empty one for an empty line, so the loaders can read the key column
// without a check.
void CsvParser::SplitRowInto(std::string_view line, std::vector<std::string>& columns) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    // Strings already in the list keep their buffers from row to row.
    if (count == columns.size()) columns.emplace_back();
    CsvData_base::AssignCellText(columns[count], line.substr(start, end - start));
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  columns.resize(count);
}

// The span points into `room` and its views into `line`, so it holds until `room` is used for the
// next row or the line's bytes go away.
std::span<const std::string_view> CsvParser::SplitCells(std::string_view line, std::vector<std::string_view>& room) {
  // The cells go through a plain pointer, the room checked against a local end: a list's own
  // size and capacity would be read and written in memory for every cell.
  if (room.size() < 16) room.resize(16);
  std::string_view* out = room.data();
  std::string_view* limit = out + room.size();
  auto add = [&](const char* from, const char* to) {
    // Growing may move the array, so both pointers are taken anew. At the seventeenth cell, 16
    // entries become 32 and writing goes on at index 16.
    if (out == limit) {
      const std::size_t count = room.size();
      room.resize(2 * count);
      out = room.data() + count;
      limit = room.data() + room.size();
    }
    *out++ = std::string_view(from, static_cast<std::size_t>(to - from));
  };
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* start = begin;
  const char* p = begin;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a row's cells are short, and a search call per cell costs more
  // than the cell's bytes.
  const __m128i tab = _mm_set1_epi8('\t');
  // Runs only while sixteen whole bytes remain, so no load reads past the line. `start` carries
  // over between blocks, which lets a cell be longer than one block.
  for (; end - p >= 16; p += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), tab)));
    // Bit k is set when p[k] is a tab, and the lowest bit is taken first to keep the cells in
    // order. Tabs at 2 and 5 give mask 36: the first cell ends at 2, 36 & 35 leaves 32, and the
    // next ends at 5.
    while (mask) {
      const char* at = p + __builtin_ctz(mask);
      add(start, at);
      start = at + 1;
      mask &= mask - 1;
    }
  }
#endif
  // Handles the last bytes of the line, or the whole line where SSE2 is not available.
  for (; p < end; ++p) {
    if (*p != '\t') continue;
    add(start, p);
    start = p + 1;
  }
  // The last cell has no tab behind it and is added here, even when it is empty.
  add(start, end);
  return {room.data(), static_cast<std::size_t>(out - room.data())};
}

void CsvParser::ReplaceLineBreaks(std::vector<std::string>& columns) {
  for (auto& cell : columns) {
    std::size_t slash = cell.find('\\');
    if (slash == std::string::npos) continue;
    // Rewrite in place, moving the runs between backslash-n pairs: each pair shrinks to one
    // line feed, so the write position never passes the read position.
    char* data = cell.data();
    const std::size_t size = cell.size();
    std::size_t out = slash;
    std::size_t run = slash;
    while (slash != std::string::npos) {
      if (slash + 1 < size && data[slash + 1] == 'n') {
        // Source and target may overlap, which memmove allows and memcpy does not. Seven bytes
        // holding a, pair, b, pair, c end up as five: b moves from 3 to 2 and c from 6 to 4.
        std::memmove(data + out, data + run, slash - run);
        out += slash - run;
        data[out++] = '\n';
        run = slash + 2;
        // The search goes on from `run`, at or behind which nothing has been overwritten yet, so
        // it still sees the original text.
        slash = cell.find('\\', run);
      } else {
        slash = cell.find('\\', slash + 1);
      }
    }
    std::memmove(data + out, data + run, size - run);
    out += size - run;
    // Shortened last, because the searches and the final move need the old length.
    cell.resize(out);
  }
}

namespace {

// A missing table is a warning and a null result, not an exception; the loaders pass it on as
// false.
std::shared_ptr<Engine::TextAsset> LoadTableAsset(const std::string& resourcePath) {
  auto asset = Engine::Resources::Load<Engine::TextAsset>(resourcePath);
  if (!asset) {
    Engine::Log::Warning("CsvParser: table \"" + resourcePath + "\" is not among the resources.");
    return nullptr;
  }
  // Tables are read once; the records hold what is needed, so the cache need not keep the text.
  Engine::Resources::Unload(asset);
  return asset;
}

}  // namespace

std::shared_ptr<const Engine::TextAsset> CsvParser::ReadTable(const std::string& fileName,
                                                             const std::optional<std::string>& path) {
  return LoadTableAsset(path.value_or(s_data_path) + fileName);
}

std::shared_ptr<TableText> CsvParser::ReadTableText(const std::string& fileName,
                                                    const std::optional<std::string>& path) {
  auto asset = LoadTableAsset(path.value_or(s_data_path) + fileName);
  if (!asset) return nullptr;
  // With the cache's hold dropped, a sole holder may take the text: nothing can see it again.
  // The asset goes away with this function, so the next load reads the file afresh as before.
  if (asset.use_count() == 1) return std::make_shared<TableText>(asset->TakeText());
  // Someone else still holds the asset. The loader writes line breaks into the table's bytes in
  // place, so it needs its own copy.
  return std::make_shared<TableText>(asset->Text());
}

void CsvParser::Fail(const std::string& fileName, int line, const std::string& what) {
  const std::string message = "Table \"" + fileName + "\", line " + std::to_string(line) + ": " + what;
  Engine::Log::Error(message);
  throw CsvParseError(message);
}

// Only warns: the row is still bound afterwards.
void CsvParser::WarnWidth(const std::string& fileName, int line, std::size_t columns) {
  auto header = Header(fileName);
  Engine::Log::Warning("Table \"" + fileName + "\", line " + std::to_string(line) + ": " + std::to_string(columns) +
                       " columns where the header has " + std::to_string(header.size()) +
                       " (a stray tab?); the extra columns are not read.");
}

void CsvParser::BindRow(CsvData_base& record, std::vector<std::string>&& columns, const std::string& fileName, int line,
                        bool autoParse) {
  try {
    // AutoParse just reads the list, while Parse may move the strings out. The caller has to
    // refill `columns` before reading it again.
    if (autoParse) record.AutoParse(columns);
    else record.Parse(std::move(columns));
  } catch (const CsvParseError&) {
    // CsvParseError is itself a std::exception, so it must be caught first. Otherwise a message
    // that already names its table and line would get a second prefix.
    throw;
  } catch (const std::exception& e) {
    Fail(fileName, line, e.what());
  }
}

// Same error rule as BindRow. `table` goes along so that a record keeping views can hold the bytes
// they point into.
void CsvParser::BindCells(CsvData_base& record, std::span<const std::string_view> cells,
                          const std::shared_ptr<TableText>& table, const std::string& fileName, int line) {
  try {
    record.ParseCells(cells, table);
  } catch (const CsvParseError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(fileName, line, e.what());
  }
}

bool CsvParser::SaveRecords(const std::vector<const CsvData_base*>& records, const std::string& fileName,
                            const std::vector<std::string>& attribute, const std::string& path) {
  const std::vector<std::string> header = attribute.empty() ? Header(fileName) : attribute;
  // A given path is used as it stands, with no folder or extension added.
  const std::filesystem::path file =
      path.empty() ? Engine::Paths::ResourcesRoot() / (s_data_path + fileName + ".txt") : std::filesystem::path(path);
  // The text is complete before the file is opened, so an exception while collecting values leaves
  // the old file as it was.
  std::string text;
  for (std::size_t i = 0; i < header.size(); ++i) text += (i ? "\t" : "") + header[i];
  text += '\n';
  std::size_t written = 0;
  for (const auto* record : records) {
    for (auto& value : record->FieldTexts()) {
      if (value.empty()) continue;
      text += value;
      text += '\t';
      if (!header.empty() && ++written % header.size() == 0) text += '\n';
    }
  }
  std::error_code ec;
  // With the error code this call does not throw when a folder cannot be made; the failure shows
  // when the file does not open.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Binary mode keeps the line feeds as written on platforms that would translate them.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    Engine::Log::Error("CsvParser.Save: cannot write " + file.string());
    return false;
  }
  return true;
}

// With starter '@' and separator "/", "@Names/Menu/Title" loads the resource Names and reads its
// member Names, then Menu, then Title. Texts without the starter are left alone.
bool CsvParser::ParseJSON(std::vector<std::string>& string_list, const std::string& json_path, char starter,
                          std::string_view sep) {
  for (auto& text : string_list) {
    if (text.empty() || text.front() != starter) continue;
    auto pieces = CsvData_base::ParseStringArray(text, sep);
    const std::string name = pieces[0].substr(1);
    auto asset = Engine::Resources::Load<Engine::TextAsset>(json_path + "/" + name);
    // Texts replaced before this point keep their new values.
    if (!asset) return false;
    // Parsing without exceptions gives a discarded value for malformed text. That is not an
    // object, so the text ends up empty like one with a missing member.
    auto root = nlohmann::json::parse(asset->Text(), nullptr, false);
    const nlohmann::json* node = nullptr;
    if (root.is_object() && root.contains(name)) node = &root[name];
    // Stops at the first missing step. Only objects are walked, so a piece that points into an
    // array finds nothing.
    for (std::size_t i = 1; node && i < pieces.size(); ++i)
      node = (node->is_object() && node->contains(pieces[i])) ? &(*node)[pieces[i]] : nullptr;
    // A string value is taken without its quotes, which dump would add; other values become their
    // JSON text, so the number 5 gives "5".
    if (!node) text.clear();
    else if (node->is_string()) text = node->get<std::string>();
    else text = node->dump();
  }
  return true;
}

}  // namespace Kavo::Mossbrick
