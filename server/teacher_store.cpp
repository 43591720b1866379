/*
 * Keeps teacher accounts and browser sessions in the school database and builds the class pages'
 * figures from the students' rows. CheckPassword yields a Teacher, OpenSession gives that teacher
 * a token, and SessionTeacher turns the token back into a Teacher; its schoolId is what limits
 * Overview and Student to one school. Those two flush the SchoolDb first and then aggregate
 * through Impl::Load. One connection and its prepared statements are shared by all calls, so a
 * method holds the mutex while it uses a statement.
 */
#include "server/teacher_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include "server/secrets.h"
#include "server/db.h"

namespace MbServer {

namespace {

// Throws at the first rule broken. The length is in bytes, and bytes from 0x80 up are accepted, so
// 21 three-byte UTF-8 characters (63 bytes) fit and 22 (66 bytes) do not.
void CheckLogin(const std::string& login) {
  if (login.empty()) throw AdminError("the login id must not be empty");
  if (login.size() > 64) throw AdminError("the login id is longer than 64 bytes");
  // Typed on a keyboard like the students' ids: no spaces anywhere, nothing invisible.
  for (unsigned char c : login) {
    // The loop variable is unsigned on purpose: as a signed char, each byte of a UTF-8 character
    // would be negative and count as a control character here.
    if (c < 0x20 || c == 0x7f) throw AdminError("the login id must not contain control characters");
    if (c == ' ') throw AdminError("the login id \"" + login + "\" must not contain spaces");
  }
}

// Local midnight of the day `seconds` falls in.
std::int64_t LocalMidnight(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // -1 lets mktime work out whether daylight saving time holds at midnight. The flag localtime_r
  // left belongs to the later moment and would be an hour off on the day of a change.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// Local midnight of the Monday of the week `seconds` falls in.
std::int64_t LocalWeekStart(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_wday counts from Sunday as 0, so Monday (1) gives 0 and Sunday (0) gives 6: Sunday closes a
  // week.
  int sinceMonday = (local.tm_wday + 6) % 7;
  // The day may drop to zero or below, and mktime carries it into the month before: on Wednesday
  // the 1st, 1 - 2 = -1 becomes the Monday two days earlier.
  local.tm_mday -= sinceMonday;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// The text must fit 31 characters, because strftime leaves the buffer's contents undefined when it
// does not; the longest format used here makes 16.
std::string LocalDate(std::int64_t seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

} // namespace

std::string FormatLocalTime(std::int64_t seconds) { return seconds == 0 ? std::string() : LocalDate(seconds, "%Y-%m-%d %H:%M"); }

struct TeacherStore::Impl {
  Impl(const std::string& address, SchoolDb& schoolDb, SchoolDbOptions options)
      : schoolDb(schoolDb), options(std::move(options)), connection(OpenDatabase(address)), db(*connection) {}

  // The schema is SchoolDb's, brought up to date before this store opens.
  bool Setup() {
    // SQLite enforces foreign keys only on connections that ask for it, and RemoveTeacher relies
    // on the cascade to end a teacher's sessions.
    if (db.Backend() == DbBackend::Sqlite) db.Exec("PRAGMA foreign_keys=ON");
    return true;
  }

  SchoolDb& schoolDb;
  SchoolDbOptions options;
  // Declared ahead of the statements, so it is built before them and, since members are destroyed
  // in reverse order, outlives them.
  std::unique_ptr<DbConnection> connection;
  DbConnection& db;
  std::mutex mutex;
  // A field only so that Setup runs at this point of construction: after `db` is bound and before
  // the statements below are prepared. Keep its place in the order.
  bool ready = Setup();
  std::string dummyHash; // verified against for unknown logins, so they take as long

  DbStatement schoolByName{db, "SELECT id FROM schools WHERE name = ?1"};
  DbStatement insertTeacher{db, "INSERT INTO teachers(login, password_hash, school_id) VALUES (?1, ?2, ?3)"};
  DbStatement deleteTeacher{db, "DELETE FROM teachers WHERE login = ?1"};
  DbStatement teacherByLogin{db,
                                 "SELECT t.id, t.password_hash, t.school_id, s.name FROM teachers t "
                                 "JOIN schools s ON s.id = t.school_id WHERE t.login = ?1"};
  // The complement of the test in sessionTeacher: a session with expires_at 1000 still counts at
  // 999, and at 1000 it is both refused and due for deletion.
  DbStatement dropExpired{db, "DELETE FROM teacher_sessions WHERE expires_at <= ?1"};
  DbStatement insertSession{
      db, "INSERT INTO teacher_sessions(token_digest, teacher_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)"};
  DbStatement sessionTeacher{db,
                                 "SELECT t.id, t.school_id, s.name, t.login FROM teacher_sessions se "
                                 "JOIN teachers t ON t.id = se.teacher_id JOIN schools s ON s.id = t.school_id "
                                 "WHERE se.token_digest = ?1 AND se.expires_at > ?2"};
  DbStatement deleteSession{db, "DELETE FROM teacher_sessions WHERE token_digest = ?1"};
  DbStatement closingOf{db, "SELECT closing_start, closing_end FROM schools WHERE id = ?1"};
  // Load keeps this order, so it is the order of the class list; sorting by is_guest first puts
  // the guest account last.
  DbStatement students{db,
                           "SELECT id, login, name, grade, number, is_guest FROM students WHERE school_id = ?1 "
                           "ORDER BY is_guest, grade, number, login"};
  // Load depends on the order by id: the last row read for a student sets their latest grade and
  // stage, and the saves come out oldest first.
  DbStatement progress{db,
                           "SELECT p.student_id, p.grade, p.stage, p.level, p.saved_at FROM progress p "
                           "JOIN students s ON s.id = p.student_id WHERE s.school_id = ?1 ORDER BY p.id"};
  DbStatement play{db,
                       "SELECT t.student_id, t.first_at, t.last_at FROM play_time t "
                       "JOIN students s ON s.id = t.student_id WHERE s.school_id = ?1"};
  DbStatement record{db,
                         "SELECT r.student_id, r.block0, r.block1, r.block2, r.block3, r.pieces, r.score FROM records r "
                         "JOIN students s ON s.id = r.student_id WHERE s.school_id = ?1"};
  DbStatement lastSession{db,
                              "SELECT se.student_id, MAX(se.last_seen) FROM sessions se "
                              "JOIN students s ON s.id = se.student_id WHERE s.school_id = ?1 GROUP BY se.student_id"};

  // A clock given in the options replaces the system's, and session ends, the week's start and the
  // chart's days all follow it.
  std::int64_t Now() const {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  // Every student of the school with their aggregates; saves and play periods collected for the
  // one student asked for (0: none).
  std::vector<ClassStudent> Load(std::int64_t schoolId, std::int64_t detailId, std::vector<StudentSave>* saves,
                                 std::vector<std::pair<std::int64_t, std::int64_t>>* periods) {
    // The caller must hold the mutex, as the statements are shared. Each table is read once for
    // the whole school and its rows are matched to students through `index`, instead of one query
    // per student.
    std::vector<ClassStudent> out;
    std::map<std::int64_t, size_t> index;
    students.Reset().Bind(1, schoolId);
    while (students.Step()) {
      ClassStudent s;
      s.id = students.Int(0);
      s.login = students.Text(1);
      s.name = students.Text(2);
      s.grade = static_cast<int>(students.Int(3));
      s.number = static_cast<int>(students.Int(4));
      s.isGuest = students.Int(5) != 0;
      // Taken before the push_back, so it is the position `s` is about to get. Positions stay
      // right when `out` grows, where pointers would not.
      index[s.id] = out.size();
      out.push_back(std::move(s));
    }
    students.Reset();
    std::int64_t weekStart = LocalWeekStart(Now());
    progress.Reset().Bind(1, schoolId);
    while (progress.Step()) {
      auto it = index.find(progress.Int(0));
      // The queries are separate reads, so a student added through another connection after the
      // first one can have rows here without an entry; such rows are passed over.
      if (it == index.end()) continue;
      ClassStudent& s = out[it->second];
      StudentSave save{static_cast<int>(progress.Int(1)), static_cast<int>(progress.Int(2)),
                       static_cast<int>(progress.Int(3)), progress.Int(4)};
      s.lastGrade = save.grade;
      s.lastStage = save.stage;
      ++s.saves;
      // A set, so a stage saved three times counts once here and three times in `saves`.
      s.stagesPlayed.insert({save.grade, save.stage});
      s.lastSeen = std::max(s.lastSeen, save.savedAt);
      if (saves && s.id == detailId) saves->push_back(save);
    }
    progress.Reset();
    play.Reset().Bind(1, schoolId);
    while (play.Step()) {
      auto it = index.find(play.Int(0));
      if (it == index.end()) continue;
      ClassStudent& s = out[it->second];
      std::int64_t first = play.Int(1), last = play.Int(2);
      // With the week starting at 1000, a period from 900 to 1300 adds 400 here and 300 to this
      // week; one that ended by 1000 adds nothing to the week.
      s.secondsInAll += last - first;
      // A session that began before this week counts for the part played in it.
      if (last > weekStart) s.secondsThisWeek += last - std::max(first, weekStart);
      s.lastSeen = std::max(s.lastSeen, last);
      ++s.sessions;
      if (periods && s.id == detailId) periods->push_back({first, last});
    }
    play.Reset();
    // The third source for lastSeen, after saves and play periods. The latest of the three wins,
    // so a student who signed in but never played still shows a time.
    lastSession.Reset().Bind(1, schoolId);
    while (lastSession.Step()) {
      auto it = index.find(lastSession.Int(0));
      if (it != index.end()) out[it->second].lastSeen = std::max(out[it->second].lastSeen, lastSession.Int(1));
    }
    lastSession.Reset();
    record.Reset().Bind(1, schoolId);
    while (record.Step()) {
      auto it = index.find(record.Int(0));
      if (it == index.end()) continue;
      ClassStudent& s = out[it->second];
      s.hasRecord = true;
      for (int kind = 0; kind < 4; ++kind) s.blocks[kind] = static_cast<int>(record.Int(1 + kind));
      s.pieces = static_cast<int>(record.Int(5));
      s.score = record.Int(6);
    }
    record.Reset();
    return out;
  }
};

TeacherStore::TeacherStore(const std::string& path, SchoolDb& schoolDb, SchoolDbOptions options)
    : _impl(std::make_unique<Impl>(path, schoolDb, std::move(options))) {}

TeacherStore::~TeacherStore() = default;

std::int64_t TeacherStore::Now() const { return _impl->Now(); }

void TeacherStore::AddTeacher(const std::string& school, const std::string& login, const std::string& password) {
  CheckLogin(login);
  if (password.size() < 8) throw AdminError("a teacher's password needs at least 8 characters");
  // The same bound as in CheckPassword, which refuses anything longer; a longer password stored
  // here could never be used.
  if (password.size() > 128) throw AdminError("the password is longer than 128 bytes");
  // Hashed before the lock is taken, so this costly step does not hold up other calls.
  std::string hash = Secrets::HashPassword(password, _impl->options.fastHashForTests);
  std::lock_guard lock(_impl->mutex);
  _impl->schoolByName.Reset().Bind(1, school);
  if (!_impl->schoolByName.Step()) {
    _impl->schoolByName.Reset();
    throw AdminError("no school named \"" + school + "\"");
  }
  std::int64_t schoolId = _impl->schoolByName.Int(0);
  _impl->schoolByName.Reset();
  // Whether the login is free is left to the database's constraint. A lookup beforehand could be
  // overtaken by another connection adding the same login.
  try {
    _impl->insertTeacher.Reset().Bind(1, login).Bind(2, hash).Bind(3, schoolId).Run();
  } catch (const DbError& e) {
    if (e.IsConstraint()) throw AdminError("the teacher login id \"" + login + "\" is already taken");
    throw;
  }
}

void TeacherStore::RemoveTeacher(const std::string& login) {
  std::lock_guard lock(_impl->mutex);
  // Looked up first because deleting a login that does not exist matches no row and would pass for
  // success.
  bool exists = _impl->teacherByLogin.Reset().Bind(1, login).Step();
  _impl->teacherByLogin.Reset();
  if (!exists) throw AdminError("no teacher with the login id \"" + login + "\"");
  // Their sessions go with them (ON DELETE CASCADE), so a removed teacher is signed out at once.
  _impl->deleteTeacher.Reset().Bind(1, login).Run();
}

// Reads the account under the lock and verifies the password after releasing it, so one sign-in's
// hashing does not block the others.
std::optional<Teacher> TeacherStore::CheckPassword(const std::string& login, const std::string& password) {
  std::optional<Teacher> found;
  std::string hash;
  {
    std::lock_guard lock(_impl->mutex);
    // CheckLogin lets no other login be stored, so skipping the query here cannot miss an account;
    // such input takes the unknown-login path.
    if (!login.empty() && login.size() <= 64) {
      DbStatement& q = _impl->teacherByLogin;
      q.Reset().Bind(1, login);
      if (q.Step()) {
        found = Teacher{q.Int(0), q.Int(2), q.Text(3), login};
        hash = q.Text(1);
      }
      q.Reset();
    }
    // Made once, with the same hashing option as real accounts, from a random token that is not
    // kept. Even a match could not sign anyone in, since `found` stays empty.
    if (!found && _impl->dummyHash.empty()) {
      _impl->dummyHash = Secrets::HashPassword(Secrets::NewToken(), _impl->options.fastHashForTests);
    }
    if (!found) hash = _impl->dummyHash;
  }
  // The length is tested first, so an oversized password is refused without being hashed.
  bool right = password.size() <= 128 && Secrets::VerifyPassword(hash, password);
  if (!found || !right) return std::nullopt;
  return found;
}

std::string TeacherStore::OpenSession(std::int64_t teacherId) {
  std::string token = Secrets::NewToken();
  std::lock_guard lock(_impl->mutex);
  std::int64_t now = _impl->Now();
  // Each sign-in also clears out the sessions that have ended, which keeps the table from growing
  // with them.
  _impl->dropExpired.Reset().Bind(1, now).Run();
  _impl->insertSession.Reset().BindBlob(1, Secrets::TokenDigest(token)).Bind(2, teacherId).Bind(3, now)
      .Bind(4, now + kSessionSeconds).Run();
  return token;
}

std::optional<Teacher> TeacherStore::SessionTeacher(const std::string& token) {
  if (token.size() != 32) return std::nullopt;
  std::lock_guard lock(_impl->mutex);
  DbStatement& q = _impl->sessionTeacher;
  q.Reset().BindBlob(1, Secrets::TokenDigest(token)).Bind(2, _impl->Now());
  std::optional<Teacher> teacher;
  if (q.Step()) teacher = Teacher{q.Int(0), q.Int(1), q.Text(2), q.Text(3)};
  q.Reset();
  return teacher;
}

// A token that is unknown or already closed matches no row, so the call then changes nothing.
void TeacherStore::CloseSession(const std::string& token) {
  std::lock_guard lock(_impl->mutex);
  _impl->deleteSession.Reset().BindBlob(1, Secrets::TokenDigest(token)).Run();
}

ClassOverview TeacherStore::Overview(const Teacher& teacher) {
  // Flushed before the lock is taken: the pending play time has to be in the database when Load
  // reads it, and waiting for the flush does not block other calls on this store.
  _impl->schoolDb.Flush();
  std::lock_guard lock(_impl->mutex);
  ClassOverview out;
  out.school = teacher.school;
  DbStatement& c = _impl->closingOf;
  c.Reset().Bind(1, teacher.schoolId);
  // If either end is NULL, both stay empty, which keeps the pair whole for the pages.
  if (c.Step() && !c.IsNull(0) && !c.IsNull(1)) {
    out.closingStart = c.Text(0);
    out.closingEnd = c.Text(1);
  }
  c.Reset();
  for (ClassStudent& s : _impl->Load(teacher.schoolId, 0, nullptr, nullptr)) {
    if (s.isGuest) {
      out.guest = std::move(s);
    } else {
      out.students.push_back(std::move(s));
    }
  }
  return out;
}

std::optional<StudentDetail> TeacherStore::Student(const Teacher& teacher, std::int64_t studentId) {
  _impl->schoolDb.Flush();
  std::lock_guard lock(_impl->mutex);
  StudentDetail detail;
  std::vector<std::pair<std::int64_t, std::int64_t>> periods;
  bool found = false;
  // Load reads only the teacher's school, so another school's id simply finds nothing. For the
  // guest's id it does fill saves and periods, but they are dropped with `detail` below.
  for (ClassStudent& s : _impl->Load(teacher.schoolId, studentId, &detail.saves, &periods)) {
    if (s.id == studentId && !s.isGuest) {
      detail.student = std::move(s);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  // One bar per local day; a session across midnight counts on each day for its part there.
  std::int64_t today = LocalMidnight(_impl->Now());
  // The starts of the chart's days and of tomorrow, stepped back by calendar days through
  // mktime, so a change of daylight saving time keeps the days whole.
  std::vector<std::int64_t> starts;
  // With 14 chart days, i runs from 13 to -1 and gives 15 starts: if today is the 24th, the 11th
  // up to the 25th.
  for (int i = kChartDays - 1; i >= -1; --i) {
    std::time_t t = static_cast<std::time_t>(today);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_mday -= i;
    local.tm_isdst = -1;
    starts.push_back(static_cast<std::int64_t>(std::mktime(&local)));
  }
  for (size_t d = 0; d + 1 < starts.size(); ++d) {
    std::int64_t seconds = 0;
    for (auto [first, last] : periods) {
      // The overlap of the period with the day: play from 23:50 to 00:20 gives the first day 10
      // minutes and the next 20.
      std::int64_t from = std::max(first, starts[d]), to = std::min(last, starts[d + 1]);
      if (to > from) seconds += to - from;
    }
    // Rounded down only after adding up, so two periods of 40 seconds make 1 minute and not 0.
    detail.days.push_back({LocalDate(starts[d], "%m/%d"), LocalDate(starts[d], "%Y-%m-%d"), seconds / 60});
  }
  return detail;
}

} // namespace MbServer
