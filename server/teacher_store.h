#pragma once
// Teachers' side of the school database: their accounts, their signed-in sessions in the
// browser, and what their class pages show. Every read of class data takes the teacher's school
// and never returns another school's students. Safe to use from many threads at once.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/school_db.h"

namespace MbServer {

struct Teacher {
  std::int64_t id = 0;
  std::int64_t schoolId = 0;
  std::string school;
  std::string login;
};

// One student as the class overview shows them (also the guest account's use of the school).
struct ClassStudent {
  std::int64_t id = 0;
  std::string login;
  std::string name;
  int grade = 0;
  int number = 0;
  bool isGuest = false;
  int lastGrade = 0; // 0: no save yet
  int lastStage = 0;
  int saves = 0;
  std::set<std::pair<int, int>> stagesPlayed; // (grade, stage) of every save
  std::int64_t secondsThisWeek = 0;
  std::int64_t secondsInAll = 0;
  std::int64_t lastSeen = 0; // seconds since the epoch; 0: never
  int sessions = 0;
  // From the child's stored record; all 0 while the game has stored none.
  bool hasRecord = false;
  std::array<int, 4> blocks{0, 0, 0, 0};
  int pieces = 0;
  std::int64_t score = 0;
};

struct ClassOverview {
  std::string school;
  std::optional<std::string> closingStart; // both set or both empty
  std::optional<std::string> closingEnd;
  std::vector<ClassStudent> students;
  std::optional<ClassStudent> guest; // when the guest account belongs to this school
};

struct StudentSave {
  int grade = 0;
  int stage = 0;
  int level = 0;
  std::int64_t savedAt = 0;
};

struct DayMinutes {
  std::string label; // "12/24"
  std::string date;  // "2026-12-24"
  std::int64_t minutes = 0;
};

struct StudentDetail {
  ClassStudent student;
  std::vector<StudentSave> saves; // oldest first
  std::vector<DayMinutes> days;   // the last kChartDays days, oldest first, today last
};

class TeacherStore {
public:
  static constexpr int kChartDays = 14;
  // A browser session ends this long after sign-in, whatever happens in between.
  static constexpr std::int64_t kSessionSeconds = 8 * 3600;

  // Opens its own connection to the database (file or address) that `schoolDb` has set up;
  // flushes `schoolDb`'s batched play time before it reads, so pages show every signal
  // answered so far.
  TeacherStore(const std::string& address, SchoolDb& schoolDb, SchoolDbOptions options = {});
  ~TeacherStore();
  TeacherStore(const TeacherStore&) = delete;
  TeacherStore& operator=(const TeacherStore&) = delete;

  // Administration; AdminError for a request that cannot be carried out.
  void AddTeacher(const std::string& school, const std::string& login, const std::string& password);
  void RemoveTeacher(const std::string& login);

  // The teacher when the password is right. Takes as long for an unknown login as for a known one.
  std::optional<Teacher> CheckPassword(const std::string& login, const std::string& password);
  // A new session for the teacher; returns its random identifier (stored only as a digest).
  std::string OpenSession(std::int64_t teacherId);
  // The teacher of a live session; none when unknown or past its end.
  std::optional<Teacher> SessionTeacher(const std::string& token);
  void CloseSession(const std::string& token);

  ClassOverview Overview(const Teacher& teacher);
  // None when the student is not one of the teacher's school.
  std::optional<StudentDetail> Student(const Teacher& teacher, std::int64_t studentId);

  std::int64_t Now() const;

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// Local-time texts for the pages and the download.
std::string FormatLocalTime(std::int64_t seconds); // "2026-12-24 15:07"; "" for 0

} // namespace MbServer
