#pragma once
// The teachers' pages as HTML, expanded from the template files under server/templates (built
// into the program) with escaping of every value by default, and the class table as CSV.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/teacher_store.h"

namespace MbServer {

// A file of server/templates as built into the program.
struct PageFile {
  const char* name;
  const char* text;
};
const std::vector<PageFile>& PageFiles();

// What every page's head shows: the signed-in teacher and the token their forms carry.
struct PageFrame {
  std::string title;
  const Teacher* teacher = nullptr; // nullptr: signed out
  std::string csrf;
};

class TeacherPages {
public:
  // Parses every template; throws std::runtime_error naming a template that does not parse.
  TeacherPages();
  ~TeacherPages();

  std::string SignIn(const PageFrame& frame, const std::string& login, const std::string& error) const;
  std::string Overview(const PageFrame& frame, const ClassOverview& overview, const std::string& notice,
                       const std::string& error) const;
  std::string Student(const PageFrame& frame, const StudentDetail& detail) const;
  std::string Message(const PageFrame& frame, const std::string& text) const;
  const std::string& Stylesheet() const { return _stylesheet; }

  // The class overview as CSV (UTF-8 with a byte-order mark, so spreadsheet programs read the
  // Hangul right); cells that a spreadsheet would take for a formula are defused.
  static std::string Csv(const ClassOverview& overview);

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::string _stylesheet;
};

} // namespace MbServer
