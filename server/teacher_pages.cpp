/*
 * Turns class data into finished HTML pages and a CSV table. The constructor loads the built-in
 * templates into a cache and freezes it; after that each page method fills a dictionary, adds the
 * common head and foot through Frame, and expands one template by name. The page methods change no
 * member, so they share just the frozen cache. The small text helpers serve both the pages and the
 * CSV, which keeps their wording alike, while the CSV itself uses no template.
 */
#include "server/teacher_pages.h"

#include <ctemplate/template.h>
#include <ctemplate/template_cache.h>
#include <ctemplate/template_dictionary.h>

#include <algorithm>
#include <stdexcept>

namespace MbServer {

namespace {

using ctemplate::TemplateDictionary;

// The game's grades and the stages of each.
constexpr int kFirstGrade = 3;
constexpr int kLastGrade = 6;
constexpr int kStages = 6;

// Grade 0 means that no stage has been reached yet; grade 3 with stage 2 gives "3학년 2단계".
std::string StageText(int grade, int stage) {
  if (grade == 0) return "아직 없음";
  return std::to_string(grade) + "학년 " + std::to_string(stage) + "단계";
}

// Zero stands for never seen and is caught here, before it could be formatted as a date.
std::string SeenText(std::int64_t seconds) { return seconds == 0 ? std::string("아직 없음") : FormatLocalTime(seconds); }

// The four kinds of blocks the child holds, as "20 / 50 / 15 / 15"; "-" before any record.
std::string BlocksText(const ClassStudent& s) {
  if (!s.hasRecord) return "-";
  std::string text;
  for (size_t kind = 0; kind < s.blocks.size(); ++kind) text += (kind ? " / " : "") + std::to_string(s.blocks[kind]);
  return text;
}

std::string PiecesText(const ClassStudent& s) { return s.hasRecord ? std::to_string(s.pieces) : "-"; }

std::string ScoreText(const ClassStudent& s) { return s.hasRecord ? std::to_string(s.score) : "-"; }

// Puts the record's three texts into a page's dictionary.
void SetRecord(ctemplate::TemplateDictionary* dict, const ClassStudent& s) {
  dict->SetValue("BLOCKS", BlocksText(s));
  dict->SetValue("PIECES", PiecesText(s));
  dict->SetValue("SCORE", ScoreText(s));
}

// Whole minutes, rounded down: 119 seconds gives "1".
std::string Minutes(std::int64_t seconds) { return std::to_string(seconds / 60); }

// Only the start is tested before both are dereferenced, so a start must come with an end.
std::string ClosingText(const ClassOverview& o) {
  if (!o.closingStart) return "정해진 종료 시간이 없어요.";
  return "매일 " + *o.closingStart + "부터 " + *o.closingEnd + "까지 게임을 할 수 없어요.";
}

// Grades shown in a student's grid: the game's, and any other grade they have saves in.
std::vector<int> GridGrades(const ClassStudent& s) {
  std::vector<int> grades;
  for (auto [grade, stage] : s.stagesPlayed) {
    (void)stage;
    // stagesPlayed holds pairs of grade and stage, so the same grade can come up several times;
    // the search adds it once. Saves in grade 2, stages 1 and 4, give the rows 2, 3, 4, 5, 6.
    if ((grade < kFirstGrade || grade > kLastGrade) && std::find(grades.begin(), grades.end(), grade) == grades.end()) {
      grades.push_back(grade);
    }
  }
  for (int g = kFirstGrade; g <= kLastGrade; ++g) grades.push_back(g);
  std::sort(grades.begin(), grades.end());
  return grades;
}

// Every cell is quoted, so commas and line breaks inside it do not split the row, and a quote
// inside it is doubled. The text =1+"a" comes out as "'=1+""a""".
std::string CsvCell(const std::string& text) {
  std::string cell = text;
  // A leading =, +, - or @ makes a spreadsheet evaluate the cell; a quote keeps it text.
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' ||
                        cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

} // namespace

struct TeacherPages::Impl {
  ctemplate::TemplateCache cache;

  // ctemplate does not pass a page's values down to an included template, so the title and the
  // form token are set on the head as well as on the page. The SIGNED_IN section appears only when
  // the frame has a teacher.
  void Frame(TemplateDictionary& dict, const PageFrame& frame) const {
    TemplateDictionary* head = dict.AddIncludeDictionary("HEAD");
    head->SetFilename("head.tpl");
    dict.AddIncludeDictionary("FOOT")->SetFilename("foot.tpl");
    head->SetValue("TITLE", frame.title);
    if (frame.teacher) {
      TemplateDictionary* in = head->AddSectionDictionary("SIGNED_IN");
      in->SetValue("TEACHER", frame.teacher->login);
      in->SetValue("TEACHER_SCHOOL", frame.teacher->school);
      in->SetValue("CSRF", frame.csrf);
    }
    dict.SetValue("CSRF", frame.csrf);
    dict.SetValue("TITLE", frame.title);
  }

  // ExpandNoLoad works on a frozen cache and fails for a template that was not loaded, included
  // ones too. The strip mode is part of the cache key, so it must be the same here as in the
  // constructor.
  std::string Expand(const char* name, const TemplateDictionary& dict) const {
    std::string out;
    if (!cache.ExpandNoLoad(name, ctemplate::DO_NOT_STRIP, &dict, nullptr, &out)) {
      throw std::runtime_error(std::string("the page template ") + name + " could not be expanded");
    }
    return out;
  }
};

TeacherPages::TeacherPages() : _impl(std::make_unique<Impl>()) {
  for (const PageFile& file : PageFiles()) {
    std::string name = file.name;
    // The length test comes first because size() - 4 would wrap around for a shorter name. Files
    // that are neither templates nor style.css are ignored.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tpl") == 0) {
      if (!_impl->cache.StringToTemplateCache(name, file.text, ctemplate::DO_NOT_STRIP)) {
        throw std::runtime_error("the page template " + name + " does not parse");
      }
    } else if (name == "style.css") {
      _stylesheet = file.text;
    }
  }
  // Freezing must follow the last load: no template can be added afterwards, and ExpandNoLoad
  // requires it.
  _impl->cache.Freeze();
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TeacherPages::~TeacherPages() = default;

// The login is handed back to the template so that it can be shown again after a failed attempt;
// the error section is added only when there is an error text.
std::string TeacherPages::SignIn(const PageFrame& frame, const std::string& login, const std::string& error) const {
  TemplateDictionary dict("login");
  _impl->Frame(dict, frame);
  dict.SetValue("LOGIN_VALUE", login);
  if (!error.empty()) dict.AddSectionDictionary("ERROR")->SetValue("TEXT", error);
  return _impl->Expand("login.tpl", dict);
}

std::string TeacherPages::Overview(const PageFrame& frame, const ClassOverview& o, const std::string& notice,
                                   const std::string& error) const {
  TemplateDictionary dict("overview");
  _impl->Frame(dict, frame);
  dict.SetValue("SCHOOL", o.school);
  if (!notice.empty()) dict.AddSectionDictionary("NOTICE")->SetValue("TEXT", notice);
  if (!error.empty()) dict.AddSectionDictionary("ERROR")->SetValue("TEXT", error);
  for (const ClassStudent& s : o.students) {
    TemplateDictionary* row = dict.AddSectionDictionary("STUDENT");
    row->SetIntValue("ID", static_cast<long>(s.id));
    row->SetIntValue("NUMBER", s.number);
    row->SetValue("NAME", s.name);
    row->SetIntValue("GRADE", s.grade);
    row->SetValue("LAST_STAGE", StageText(s.lastGrade, s.lastStage));
    // One row per grade and one cell per stage from 1 to 6, "on" when that exact pair was played.
    // A stage outside this range gets no cell.
    for (int grade : GridGrades(s)) {
      TemplateDictionary* gridRow = row->AddSectionDictionary("GRID_ROW");
      gridRow->SetIntValue("ROW_GRADE", grade);
      for (int stage = 1; stage <= kStages; ++stage) {
        TemplateDictionary* cell = gridRow->AddSectionDictionary("CELL");
        cell->SetIntValue("STAGE", stage);
        cell->SetValue("STATE", s.stagesPlayed.count({grade, stage}) ? "on" : "off");
      }
    }
    SetRecord(row, s);
    row->SetValue("WEEK", Minutes(s.secondsThisWeek));
    row->SetValue("ALL", Minutes(s.secondsInAll));
    row->SetValue("LAST_SEEN", SeenText(s.lastSeen));
  }
  // A template section stays hidden until it is shown or given a dictionary, so the empty case has
  // to be switched on explicitly.
  if (o.students.empty()) dict.ShowSection("NO_STUDENTS");
  dict.SetValue("CLOSING_TEXT", ClosingText(o));
  dict.SetValue("CLOSING_START", o.closingStart.value_or(""));
  dict.SetValue("CLOSING_END", o.closingEnd.value_or(""));
  if (o.closingStart) dict.ShowSection("CLOSING_SET");
  // Either GUEST or NO_GUEST is shown, never both.
  if (o.guest) {
    TemplateDictionary* g = dict.AddSectionDictionary("GUEST");
    g->SetValue("LOGIN", o.guest->login);
    g->SetValue("WEEK", Minutes(o.guest->secondsThisWeek));
    g->SetValue("ALL", Minutes(o.guest->secondsInAll));
    g->SetIntValue("SESSIONS", o.guest->sessions);
    g->SetValue("LAST_SEEN", SeenText(o.guest->lastSeen));
  } else {
    dict.ShowSection("NO_GUEST");
  }
  return _impl->Expand("overview.tpl", dict);
}

std::string TeacherPages::Student(const PageFrame& frame, const StudentDetail& d) const {
  TemplateDictionary dict("student");
  _impl->Frame(dict, frame);
  const ClassStudent& s = d.student;
  dict.SetValue("NAME", s.name);
  dict.SetValue("LOGIN", s.login);
  dict.SetIntValue("GRADE", s.grade);
  dict.SetIntValue("NUMBER", s.number);
  dict.SetValue("LAST_STAGE", StageText(s.lastGrade, s.lastStage));
  dict.SetIntValue("SAVES", s.saves);
  SetRecord(&dict, s);
  dict.SetValue("WEEK", Minutes(s.secondsThisWeek));
  dict.SetValue("ALL", Minutes(s.secondsInAll));
  dict.SetValue("LAST_SEEN", SeenText(s.lastSeen));

  // The bar chart, laid out here so the page needs no script: one bar per day, scaled to the
  // longest day (at least ten minutes, so a short day does not fill the chart).
  constexpr int kSlot = 44, kBarWidth = 28, kLeft = 10, kBase = 170, kTallest = 140;
  // The floor of ten also keeps the division below away from zero when nobody played or the list
  // is empty.
  std::int64_t longest = 10;
  for (const DayMinutes& day : d.days) longest = std::max(longest, day.minutes);
  dict.SetIntValue("DAYS", static_cast<long>(d.days.size()));
  // A margin on both sides plus one slot per day: seven days give 2 * 10 + 7 * 44 = 328.
  dict.SetIntValue("CHART_W", static_cast<long>(kLeft * 2 + kSlot * static_cast<int>(d.days.size())));
  dict.SetIntValue("CHART_H", kBase + 26);
  dict.SetIntValue("BASE_Y", kBase);
  for (size_t i = 0; i < d.days.size(); ++i) {
    const DayMinutes& day = d.days[i];
    // The minutes are multiplied before the division so that the fraction is not lost early. With
    // a longest day of 40 minutes, 25 minutes give 25 * 140 / 40 = 87.
    long height = static_cast<long>(day.minutes * kTallest / longest);
    // The bar is centred in its slot: the second day starts at 10 + 44 + 8 = 62, and its middle is
    // 76.
    long x = kLeft + static_cast<long>(i) * kSlot + (kSlot - kBarWidth) / 2;
    TemplateDictionary* bar = dict.AddSectionDictionary("BAR");
    bar->SetIntValue("X", x);
    // Y counts downwards, so the top of a bar is the base line minus its height: 170 - 87 = 83.
    bar->SetIntValue("Y", kBase - height);
    bar->SetIntValue("BAR_W", kBarWidth);
    bar->SetIntValue("BAR_H", height);
    bar->SetIntValue("MID_X", x + kBarWidth / 2);
    bar->SetIntValue("DAY_Y", kBase + 18);
    bar->SetIntValue("VALUE_Y", kBase - height - 4);
    bar->SetValue("LABEL", day.label);
    bar->SetValue("DATE", day.date);
    bar->SetIntValue("MINUTES", static_cast<long>(day.minutes));
    // A day without play keeps its place and label with a bar of height 0, but shows no number.
    if (day.minutes > 0) bar->ShowSection("VALUE");
  }
  for (const StudentSave& save : d.saves) {
    TemplateDictionary* row = dict.AddSectionDictionary("SAVE");
    row->SetValue("AT", FormatLocalTime(save.savedAt));
    row->SetIntValue("SAVE_GRADE", save.grade);
    row->SetIntValue("SAVE_STAGE", save.stage);
    row->SetIntValue("SAVE_LEVEL", save.level);
  }
  if (d.saves.empty()) dict.ShowSection("NO_SAVES");
  return _impl->Expand("student.tpl", dict);
}

std::string TeacherPages::Message(const PageFrame& frame, const std::string& text) const {
  TemplateDictionary dict("message");
  _impl->Frame(dict, frame);
  dict.SetValue("TEXT", text);
  return _impl->Expand("message.tpl", dict);
}

std::string TeacherPages::Csv(const ClassOverview& o) {
  std::string out = "\xEF\xBB\xBF";
  // The cells below must follow this order: six fixed columns, one for each of the four grades,
  // then six more, sixteen in all.
  std::vector<std::string> header = {"번호", "이름", "아이디", "학년", "마지막 단계", "저장 횟수"};
  for (int g = kFirstGrade; g <= kLastGrade; ++g) header.push_back(std::to_string(g) + "학년 해 본 단계");
  for (const char* h : {"블록", "만든 가구", "점수", "이번 주(분)", "전체(분)", "마지막 접속"}) header.push_back(h);
  auto line = [&out](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + CsvCell(cells[i]);
    out += "\r\n";
  };
  line(header);
  for (const ClassStudent& s : o.students) {
    std::vector<std::string> cells = {std::to_string(s.number), s.name, s.login, std::to_string(s.grade),
                                      s.lastGrade ? StageText(s.lastGrade, s.lastStage) : "", std::to_string(s.saves)};
    // Only the game's own grades have columns, so all rows are equally wide; saves in other grades
    // show in the overview page's grid but not here.
    for (int g = kFirstGrade; g <= kLastGrade; ++g) {
      std::string stages;
      for (int stage = 1; stage <= kStages; ++stage) {
        // Stages 1, 2 and 5 give the cell "1 2 5"; a grade without play gives an empty one.
        if (s.stagesPlayed.count({g, stage})) stages += (stages.empty() ? "" : " ") + std::to_string(stage);
      }
      cells.push_back(stages);
    }
    // Empty cells before any record, as for the last stage (a lone "-" would read as a formula).
    cells.push_back(s.hasRecord ? BlocksText(s) : "");
    cells.push_back(s.hasRecord ? PiecesText(s) : "");
    cells.push_back(s.hasRecord ? ScoreText(s) : "");
    cells.push_back(Minutes(s.secondsThisWeek));
    cells.push_back(Minutes(s.secondsInAll));
    cells.push_back(FormatLocalTime(s.lastSeen));
    line(cells);
  }
  return out;
}

} // namespace MbServer
