#include "game/data/csv_parser.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/paths.h"
#include "engine/resources/resources.h"
#include "engine/resources/text_asset.h"

namespace Kavo::Mossbrick {

const std::string CsvParser::s_data_path = "DataInfo/";

namespace {

// Table name -> header columns; the first load of a name wins.
std::map<std::string, std::vector<std::string>>& TextfileAttributes() {
  static std::map<std::string, std::vector<std::string>> s_textfile_attributes;
  return s_textfile_attributes;
}

}  // namespace

void CsvParser::Reset() { TextfileAttributes().clear(); }

std::vector<std::string> CsvParser::Header(const std::string& fileName) {
  auto& store = TextfileAttributes();
  auto it = store.find(fileName);
  return it == store.end() ? std::vector<std::string>{} : it->second;
}

void CsvParser::StoreHeader(const std::string& fileName, std::vector<std::string> header) {
  TextfileAttributes().try_emplace(fileName, std::move(header));
}

void CsvParser::SplitLines(std::string_view text, const std::function<bool(std::string_view, int)>& visit) {
  // A byte-order mark would otherwise become part of the first header name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::size_t next;
    if (end == std::string_view::npos) {
      end = text.size();
      next = end;
    } else {
      next = end + 1;
      if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    }
    if (!visit(text.substr(start, end - start), ++number)) return;
    start = next;
  }
}

std::vector<std::string> CsvParser::SplitColumns(std::string_view line) {
  std::vector<std::string> columns;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      columns.emplace_back(line.substr(start));
      return columns;
    }
    columns.emplace_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

void CsvParser::ReplaceLineBreaks(std::vector<std::string>& columns) {
  for (auto& cell : columns) {
    std::size_t at = cell.find("\\n");
    if (at == std::string::npos) continue;
    std::string out;
    out.reserve(cell.size());
    std::size_t from = 0;
    while (at != std::string::npos) {
      out.append(cell, from, at - from);
      out.push_back('\n');
      from = at + 2;
      at = cell.find("\\n", from);
    }
    out.append(cell, from, std::string::npos);
    cell = std::move(out);
  }
}

std::optional<std::string> CsvParser::ReadTable(const std::string& fileName, const std::optional<std::string>& path) {
  const std::string resourcePath = path.value_or(s_data_path) + fileName;
  auto asset = Engine::Resources::Load<Engine::TextAsset>(resourcePath);
  if (!asset) {
    Engine::Log::Warning("CsvParser: table \"" + resourcePath + "\" is not among the resources.");
    return std::nullopt;
  }
  // Tables are read once; the records hold what is needed, so the text need not stay cached.
  std::string text = asset->Text();
  Engine::Resources::Unload(asset);
  return text;
}

void CsvParser::Fail(const std::string& fileName, int line, const std::string& what) {
  const std::string message = "Table \"" + fileName + "\", line " + std::to_string(line) + ": " + what;
  Engine::Log::Error(message);
  throw CsvParseError(message);
}

void CsvParser::WarnWidth(const std::string& fileName, int line, std::size_t columns) {
  auto header = Header(fileName);
  Engine::Log::Warning("Table \"" + fileName + "\", line " + std::to_string(line) + ": " + std::to_string(columns) +
                       " columns where the header has " + std::to_string(header.size()) +
                       " (a stray tab?); the extra columns are not read.");
}

void CsvParser::BindRow(CsvData_base& record, const std::vector<std::string>& columns, const std::string& fileName,
                        int line, bool autoParse) {
  try {
    if (autoParse) record.AutoParse(columns);
    else record.Parse(columns);
  } catch (const CsvParseError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(fileName, line, e.what());
  }
}

bool CsvParser::SaveRecords(const std::vector<const CsvData_base*>& records, const std::string& fileName,
                            const std::vector<std::string>& attribute, const std::string& path) {
  const std::vector<std::string> header = attribute.empty() ? Header(fileName) : attribute;
  const std::filesystem::path file =
      path.empty() ? Engine::Paths::ResourcesRoot() / (s_data_path + fileName + ".txt") : std::filesystem::path(path);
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
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    Engine::Log::Error("CsvParser.Save: cannot write " + file.string());
    return false;
  }
  return true;
}

bool CsvParser::ParseJSON(std::vector<std::string>& string_list, const std::string& json_path, char starter,
                          std::string_view sep) {
  for (auto& text : string_list) {
    if (text.empty() || text.front() != starter) continue;
    auto pieces = CsvData_base::ParseStringArray(text, sep);
    const std::string name = pieces[0].substr(1);
    auto asset = Engine::Resources::Load<Engine::TextAsset>(json_path + "/" + name);
    if (!asset) return false;
    auto root = nlohmann::json::parse(asset->Text(), nullptr, false);
    const nlohmann::json* node = nullptr;
    if (root.is_object() && root.contains(name)) node = &root[name];
    for (std::size_t i = 1; node && i < pieces.size(); ++i)
      node = (node->is_object() && node->contains(pieces[i])) ? &(*node)[pieces[i]] : nullptr;
    if (!node) text.clear();
    else if (node->is_string()) text = node->get<std::string>();
    else text = node->dump();
  }
  return true;
}

}  // namespace Kavo::Mossbrick
