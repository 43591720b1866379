#include "server/report_format.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace MbServer {

namespace {

// Columns a UTF-8 text takes in a terminal: East Asian wide letters (Hangul, CJK, full-width
// forms) take two.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned int cp = c;
    size_t len = 1;
    if (c >= 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xc0) {
      len = 2;
      cp = c & 0x1f;
    }
    for (size_t k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3f);
    i += len;
    bool wide = (cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf) ||
                (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) ||
                (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6) || cp >= 0x1f300;
    width += wide ? 2 : 1;
  }
  return width;
}

} // namespace

std::string FormatReportTable(const std::vector<StudentReport>& rows) {
  std::vector<std::vector<std::string>> cells;
  cells.push_back({"School", "Login", "Name", "Grade", "No.", "Last grade", "Last stage", "Saves", "Minutes", "Blocks", "Pieces", "Score"});
  for (const StudentReport& r : rows) {
    cells.push_back({r.isGuest ? "(guest)" : r.school, r.login, r.isGuest ? "-" : r.name,
                     r.isGuest ? "-" : std::to_string(r.grade), r.isGuest ? "-" : std::to_string(r.number),
                     std::to_string(r.lastGrade), std::to_string(r.lastStage), std::to_string(r.saves),
                     std::to_string(r.MinutesPlayed()),
                     // Blocks of the four kinds as the game counts them, e.g. "20/50/15/15".
                     r.hasRecord ? std::to_string(r.blocks[0]) + "/" + std::to_string(r.blocks[1]) + "/" +
                                       std::to_string(r.blocks[2]) + "/" + std::to_string(r.blocks[3])
                                 : "-",
                     r.hasRecord ? std::to_string(r.pieces) : "-", r.hasRecord ? std::to_string(r.score) : "-"});
  }
  std::vector<size_t> widths(cells[0].size(), 0);
  for (const auto& line : cells) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(line[i]));
  }
  // Text columns are aligned left, numbers right.
  auto numeric = [](size_t column) { return column >= 3; };
  std::string out;
  auto emit = [&](const std::vector<std::string>& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      std::string pad(widths[i] - DisplayWidth(line[i]), ' ');
      if (i > 0) text += "  ";
      text += numeric(i) ? pad + line[i] : line[i] + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  emit(cells[0]);
  std::string rule;
  for (size_t i = 0; i < widths.size(); ++i) rule += (i ? "  " : "") + std::string(widths[i], '-');
  out += rule + "\n";
  for (size_t i = 1; i < cells.size(); ++i) emit(cells[i]);
  if (rows.empty()) out += "(no students)\n";
  return out;
}

std::string FormatReportJson(const std::vector<StudentReport>& rows) {
  nlohmann::json students = nlohmann::json::array();
  for (const StudentReport& r : rows) {
    students.push_back({{"school", r.isGuest ? nlohmann::json(nullptr) : nlohmann::json(r.school)},
                        {"login", r.login},
                        {"name", r.name},
                        {"grade", r.grade},
                        {"number", r.number},
                        {"isGuest", r.isGuest},
                        {"lastGrade", r.lastGrade},
                        {"lastStage", r.lastStage},
                        {"saves", r.saves},
                        {"minutesPlayed", r.MinutesPlayed()},
                        {"blocks", r.hasRecord ? nlohmann::json(r.blocks) : nlohmann::json(nullptr)},
                        {"pieces", r.hasRecord ? nlohmann::json(r.pieces) : nlohmann::json(nullptr)},
                        {"score", r.hasRecord ? nlohmann::json(r.score) : nlohmann::json(nullptr)}});
  }
  // Replace rather than throw on a name that is not UTF-8 (possible only by editing the file).
  return nlohmann::json{{"students", students}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace MbServer
