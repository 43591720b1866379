#include "server/school_db.h"

#include <chrono>
#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/secrets.h"

namespace MbServer {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS schools(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  closing_start TEXT,
  closing_end TEXT);
CREATE TABLE IF NOT EXISTS students(
  id INTEGER PRIMARY KEY,
  login TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  grade INTEGER NOT NULL,
  number INTEGER NOT NULL,
  school_id INTEGER REFERENCES schools(id),
  is_guest INTEGER NOT NULL DEFAULT 0,
  CHECK (is_guest = 1 OR school_id IS NOT NULL));
CREATE UNIQUE INDEX IF NOT EXISTS students_one_guest ON students(is_guest) WHERE is_guest = 1;
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid_digest BLOB NOT NULL UNIQUE,
  user_digest BLOB NOT NULL UNIQUE,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_last_seen ON sessions(last_seen);
CREATE TABLE IF NOT EXISTS progress(
  id INTEGER PRIMARY KEY,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  grade INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  level INTEGER NOT NULL,
  saved_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS progress_student ON progress(student_id, id);
CREATE TABLE IF NOT EXISTS play_time(
  session_id INTEGER PRIMARY KEY,
  student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  first_at INTEGER NOT NULL,
  last_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS play_time_student ON play_time(student_id);
CREATE TABLE IF NOT EXISTS records(
  student_id INTEGER PRIMARY KEY REFERENCES students(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  body TEXT NOT NULL,
  score INTEGER NOT NULL,
  block0 INTEGER NOT NULL, block1 INTEGER NOT NULL, block2 INTEGER NOT NULL, block3 INTEGER NOT NULL,
  pieces INTEGER NOT NULL,
  saved_at INTEGER NOT NULL);
PRAGMA user_version = 2;
)sql";

bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

void CheckLabel(const std::string& what, const std::string& value, size_t maxBytes) {
  if (value.empty()) throw AdminError(what + " must not be empty");
  if (value.size() > maxBytes) throw AdminError(what + " is longer than " + std::to_string(maxBytes) + " bytes");
  if (HasControl(value)) throw AdminError(what + " must not contain control characters");
  if (value.front() == ' ' || value.back() == ' ') throw AdminError(what + " must not begin or end with a space");
}

// A login id is typed on a tablet's keyboard: no spaces anywhere, nothing invisible.
void CheckLoginId(const std::string& login) {
  CheckLabel("the login id", login, 64);
  for (unsigned char c : login)
    if (c == ' ' || c == '\t') throw AdminError("the login id \"" + login + "\" must not contain spaces");
}

void CheckPassword(const std::string& password) {
  if (password.empty()) throw AdminError("the password must not be empty");
  if (password.size() > 128) throw AdminError("the password is longer than 128 bytes");
}

// Commits on Commit(), rolls back when left early (an exception or a failed check).
class Transaction {
public:
  explicit Transaction(SqliteDb& db) : _db(db) { _db.Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!_done) {
      try {
        _db.Exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void Commit() {
    _db.Exec("COMMIT");
    _done = true;
  }

private:
  SqliteDb& _db;
  bool _done = false;
};

} // namespace

struct SchoolDb::Impl {
  Impl(const std::string& path, Options options) : options(std::move(options)), db(path) {}

  // Unknown login ids are checked against this hash, made like every other, so that a wrong
  // password takes as long for a login that does not exist as for one that does.
  const std::string& DummyHash() {
    std::call_once(dummyOnce, [this] { dummyHash = Secrets::HashPassword(Secrets::NewToken(), options.fastHashForTests); });
    return dummyHash;
  }
  std::once_flag dummyOnce;
  std::string dummyHash;

  // Runs before the statements below are prepared, since they need the tables.
  bool Setup() {
    db.SetBusyTimeout(options.busyTimeoutMilliseconds);
    db.Exec("PRAGMA journal_mode=WAL");
    // WAL with NORMAL sync stays consistent after a crash; it may only lose the last
    // moments of play time on a power cut.
    db.Exec("PRAGMA synchronous=NORMAL");
    db.Exec("PRAGMA foreign_keys=ON");
    db.Exec(kSchema);
    return true;
  }

  std::int64_t Now() const {
    if (options.clock) return options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  std::int64_t SchoolId(const std::string& name) {
    schoolByName.Reset().Bind(1, name);
    if (!schoolByName.Step()) throw AdminError("no school named \"" + name + "\"");
    std::int64_t id = schoolByName.Int(0);
    schoolByName.Reset();
    return id;
  }

  // The live session found by one of its digests; sessionId 0 when there is none.
  struct Live {
    std::int64_t sessionId = 0;
    std::int64_t studentId = 0;
    bool isGuest = false;
    std::string otherDigest; // the session's other identifier, for requests that carry both
  };
  Live FindSession(SqliteStatement& find, const std::string& token, std::int64_t now) {
    Live live;
    if (token.empty() || token.size() > 64) return live;
    find.Reset().BindBlob(1, Secrets::TokenDigest(token));
    if (find.Step()) {
      std::int64_t lastSeen = find.Int(4);
      auto it = pending.find(find.Int(0));
      if (it != pending.end()) lastSeen = std::max(lastSeen, it->second.lastSeen);
      if (lastSeen >= now - options.sessionIdleSeconds) {
        live.sessionId = find.Int(0);
        live.studentId = find.Int(1);
        live.isGuest = find.Int(2) != 0;
        live.otherDigest = find.Blob(3);
      }
    }
    find.Reset();
    return live;
  }

  // Session activity and play time are written behind, at most a second late: the game sends
  // a signal every minute from every child, and a commit per signal would cost far more than
  // answering it. Liveness checks read the pending times as well.
  struct Pending {
    std::int64_t studentId = 0;
    std::int64_t lastSeen = 0;
    std::int64_t playFirst = 0; // 0: no play signal in this batch
    std::int64_t playLast = 0;
  };
  void Touch(const Live& live, std::int64_t now, bool play) {
    Pending& p = pending[live.sessionId];
    p.studentId = live.studentId;
    p.lastSeen = std::max(p.lastSeen, now);
    if (play) {
      if (p.playFirst == 0) p.playFirst = now;
      p.playLast = std::max(p.playLast, now);
    }
    auto steady = std::chrono::steady_clock::now();
    if (steady - lastFlush >= std::chrono::seconds(1)) FlushLocked();
  }
  void FlushLocked() {
    lastFlush = std::chrono::steady_clock::now();
    if (pending.empty()) return;
    Transaction tx(db);
    for (const auto& [sessionId, p] : pending) {
      touchSession.Reset().Bind(1, sessionId).Bind(2, p.lastSeen).Run();
      if (p.playFirst != 0) {
        recordPlay.Reset().Bind(1, sessionId).Bind(2, p.studentId).Bind(3, p.playFirst).Bind(4, p.playLast).Run();
      }
    }
    tx.Commit();
    pending.clear();
  }

  std::unordered_map<std::int64_t, Pending> pending;
  std::chrono::steady_clock::time_point lastFlush = std::chrono::steady_clock::now();

  Options options;
  SqliteDb db;
  std::mutex mutex;
  bool ready = Setup();

  SqliteStatement schoolByName{db, "SELECT id FROM schools WHERE name = ?1"};
  SqliteStatement insertSchool{db, "INSERT INTO schools(name) VALUES (?1)"};
  SqliteStatement setClosing{db, "UPDATE schools SET closing_start = ?2, closing_end = ?3 WHERE id = ?1"};
  SqliteStatement insertStudent{
      db, "INSERT INTO students(login, password_hash, name, grade, number, school_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"};
  SqliteStatement numberTaken{
      db, "SELECT 1 FROM students WHERE school_id = ?1 AND grade = ?2 AND number = ?3 AND is_guest = 0"};
  SqliteStatement guestId{db, "SELECT id FROM students WHERE is_guest = 1"};
  SqliteStatement loginTaken{db, "SELECT 1 FROM students WHERE login = ?1 AND id IS NOT ?2"};
  SqliteStatement insertGuest{
      db, "INSERT INTO students(login, password_hash, name, grade, number, is_guest) VALUES (?1, ?2, '손님', 0, 0, 1)"};
  SqliteStatement updateGuest{db, "UPDATE students SET login = ?2, password_hash = ?3 WHERE id = ?1"};
  SqliteStatement setGuestSchool{db, "UPDATE students SET school_id = ?2 WHERE id = ?1 AND is_guest = 1"};
  SqliteStatement anySchool{db, "SELECT 1 FROM schools LIMIT 1"};
  SqliteStatement studentByLogin{db, "SELECT id, password_hash FROM students WHERE login = ?1"};
  SqliteStatement setHash{db, "UPDATE students SET password_hash = ?2 WHERE id = ?1"};
  SqliteStatement dropIdle{db, "DELETE FROM sessions WHERE last_seen < ?1"};
  SqliteStatement insertSession{
      db, "INSERT INTO sessions(uuid_digest, user_digest, student_id, created_at, last_seen) VALUES (?1, ?2, ?3, ?4, ?4)"};
  SqliteStatement sessionByUuid{db,
                                "SELECT se.id, se.student_id, st.is_guest, se.user_digest, se.last_seen FROM sessions se "
                                "JOIN students st ON st.id = se.student_id WHERE se.uuid_digest = ?1"};
  SqliteStatement sessionByUser{db,
                                "SELECT se.id, se.student_id, st.is_guest, se.uuid_digest, se.last_seen FROM sessions se "
                                "JOIN students st ON st.id = se.student_id WHERE se.user_digest = ?1"};
  SqliteStatement touchSession{db, "UPDATE sessions SET last_seen = MAX(last_seen, ?2) WHERE id = ?1"};
  SqliteStatement closingOf{db,
                            "SELECT sc.closing_start, sc.closing_end FROM students st "
                            "JOIN schools sc ON sc.id = st.school_id WHERE st.id = ?1"};
  SqliteStatement lastProgress{db,
                               "SELECT grade, stage, level FROM progress WHERE student_id = ?1 ORDER BY id DESC LIMIT 1"};
  SqliteStatement insertProgress{
      db, "INSERT INTO progress(student_id, grade, stage, level, saved_at) VALUES (?1, ?2, ?3, ?4, ?5)"};
  SqliteStatement recordPlay{db,
                             "INSERT INTO play_time(session_id, student_id, first_at, last_at) VALUES (?1, ?2, ?3, ?4) "
                             "ON CONFLICT(session_id) DO UPDATE SET last_at = MAX(last_at, excluded.last_at)"};
  SqliteStatement recordOf{db, "SELECT revision, body FROM records WHERE student_id = ?1"};
  SqliteStatement storeRecord{
      db,
      "INSERT INTO records(student_id, revision, body, score, block0, block1, block2, block3, pieces, saved_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
      " ON CONFLICT(student_id) DO UPDATE SET revision = excluded.revision, body = excluded.body,"
      " score = excluded.score, block0 = excluded.block0, block1 = excluded.block1, block2 = excluded.block2,"
      " block3 = excluded.block3, pieces = excluded.pieces, saved_at = excluded.saved_at"};
  SqliteStatement classOf{db, "SELECT school_id, grade FROM students WHERE id = ?1 AND is_guest = 0"};
  SqliteStatement ranking{db,
                          "SELECT st.id, st.name, COALESCE(r.score, 0) AS s FROM students st"
                          " LEFT JOIN records r ON r.student_id = st.id"
                          " WHERE st.school_id = ?1 AND st.grade = ?2 AND st.is_guest = 0"
                          " ORDER BY s DESC, st.number, st.id LIMIT ?3"};
  SqliteStatement report{
      db,
      "SELECT COALESCE(sc.name, ''), st.login, st.name, st.grade, st.number, st.is_guest,"
      " (SELECT p.grade FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT p.stage FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT p.level FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT COUNT(*) FROM progress p WHERE p.student_id = st.id),"
      " (SELECT COALESCE(SUM(t.last_at - t.first_at), 0) FROM play_time t WHERE t.student_id = st.id),"
      " r.student_id IS NOT NULL, COALESCE(r.block0, 0), COALESCE(r.block1, 0), COALESCE(r.block2, 0),"
      " COALESCE(r.block3, 0), COALESCE(r.pieces, 0), COALESCE(r.score, 0)"
      " FROM students st LEFT JOIN schools sc ON sc.id = st.school_id LEFT JOIN records r ON r.student_id = st.id"
      " WHERE ?1 IS NULL OR st.school_id = ?1"
      " ORDER BY st.is_guest, sc.name, st.grade, st.number, st.login"};
};

SchoolDb::SchoolDb(const std::string& path, Options options) {
  Secrets::Init();
  _impl = std::make_unique<Impl>(path, std::move(options));
}

SchoolDb::~SchoolDb() {
  try {
    Flush();
  } catch (const std::exception&) {
    // The last second of play time is lost; the database itself stays consistent.
  }
}

bool SchoolDb::IsValidTime(const std::string& t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (t.size() != 5 || !digit(t[0]) || !digit(t[1]) || t[2] != ':' || !digit(t[3]) || !digit(t[4])) return false;
  int hours = (t[0] - '0') * 10 + (t[1] - '0');
  int minutes = (t[3] - '0') * 10 + (t[4] - '0');
  return hours < 24 && minutes < 60;
}

void SchoolDb::AddSchool(const std::string& name) {
  CheckLabel("the school name", name, 100);
  std::lock_guard lock(_impl->mutex);
  try {
    _impl->insertSchool.Reset().Bind(1, name).Run();
  } catch (const DbError& e) {
    if (e.IsConstraint()) throw AdminError("a school named \"" + name + "\" already exists");
    throw;
  }
}

void SchoolDb::SetClosing(const std::string& school, const std::string& start, const std::string& end) {
  if (!IsValidTime(start) || !IsValidTime(end)) throw AdminError("closing times must be written HH:mm, e.g. 08:30 or 21:00");
  std::lock_guard lock(_impl->mutex);
  std::int64_t id = _impl->SchoolId(school);
  _impl->setClosing.Reset().Bind(1, id).Bind(2, start).Bind(3, end).Run();
}

void SchoolDb::ClearClosing(const std::string& school) {
  std::lock_guard lock(_impl->mutex);
  std::int64_t id = _impl->SchoolId(school);
  _impl->setClosing.Reset().Bind(1, id).BindNull(2).BindNull(3).Run();
}

void SchoolDb::AddStudent(const std::string& login, const std::string& password, const StudentRecord& student) {
  CheckLoginId(login);
  CheckLabel("the student's name", student.name, 64);
  CheckPassword(password);
  if (student.grade < 1 || student.grade > 6) throw AdminError("the grade must be 1 to 6");
  if (student.number < 1 || student.number > 99) throw AdminError("the number in class must be 1 to 99");
  // Hash before taking the lock: Argon2id is slow on purpose and must not hold up the game.
  std::string hash = Secrets::HashPassword(password, _impl->options.fastHashForTests);
  std::lock_guard lock(_impl->mutex);
  std::int64_t schoolId = _impl->SchoolId(student.school);
  // Two children with one number in one class would be told apart by nobody in the report.
  bool numberTaken = _impl->numberTaken.Reset().Bind(1, schoolId).Bind(2, student.grade).Bind(3, student.number).Step();
  _impl->numberTaken.Reset();
  if (numberTaken)
    throw AdminError("grade " + std::to_string(student.grade) + " of \"" + student.school + "\" already has a student number " +
                     std::to_string(student.number));
  try {
    _impl->insertStudent.Reset().Bind(1, login).Bind(2, hash).Bind(3, student.name)
        .Bind(4, student.grade).Bind(5, student.number).Bind(6, schoolId).Run();
  } catch (const DbError& e) {
    if (e.IsConstraint()) throw AdminError("the login id \"" + login + "\" is already taken");
    throw;
  }
}

void SchoolDb::SetGuest(const std::string& login, const std::string& password, const std::string& school) {
  CheckLoginId(login);
  CheckPassword(password);
  std::string hash = Secrets::HashPassword(password, _impl->options.fastHashForTests);
  std::lock_guard lock(_impl->mutex);
  Transaction tx(_impl->db);
  std::optional<std::int64_t> guest;
  if (_impl->guestId.Reset().Step()) guest = _impl->guestId.Int(0);
  _impl->guestId.Reset();
  _impl->loginTaken.Reset().Bind(1, login);
  if (guest) _impl->loginTaken.Bind(2, *guest);
  bool taken = _impl->loginTaken.Step();
  _impl->loginTaken.Reset();
  if (taken) throw AdminError("the login id \"" + login + "\" belongs to a student");
  if (guest) {
    _impl->updateGuest.Reset().Bind(1, *guest).Bind(2, login).Bind(3, hash).Run();
  } else {
    _impl->insertGuest.Reset().Bind(1, login).Bind(2, hash).Run();
    if (_impl->guestId.Reset().Step()) guest = _impl->guestId.Int(0);
    _impl->guestId.Reset();
  }
  if (!school.empty()) {
    std::int64_t schoolId = _impl->SchoolId(school);
    _impl->setGuestSchool.Reset().Bind(1, *guest).Bind(2, schoolId).Run();
  }
  tx.Commit();
}

std::vector<StudentReport> SchoolDb::Report(const std::string& school) {
  std::lock_guard lock(_impl->mutex);
  _impl->FlushLocked();
  SqliteStatement& q = _impl->report;
  if (school.empty()) {
    q.Reset();
  } else {
    std::int64_t id = _impl->SchoolId(school);
    q.Reset().Bind(1, id);
  }
  std::vector<StudentReport> rows;
  while (q.Step()) {
    StudentReport r;
    r.school = q.Text(0);
    r.login = q.Text(1);
    r.name = q.Text(2);
    r.grade = static_cast<int>(q.Int(3));
    r.number = static_cast<int>(q.Int(4));
    r.isGuest = q.Int(5) != 0;
    r.lastGrade = static_cast<int>(q.Int(6));
    r.lastStage = static_cast<int>(q.Int(7));
    r.lastLevel = static_cast<int>(q.Int(8));
    r.saves = static_cast<int>(q.Int(9));
    r.secondsPlayed = q.Int(10);
    r.hasRecord = q.Int(11) != 0;
    for (int b = 0; b < 4; ++b) r.blocks[b] = static_cast<int>(q.Int(12 + b));
    r.pieces = static_cast<int>(q.Int(16));
    r.score = q.Int(17);
    rows.push_back(std::move(r));
  }
  q.Reset();
  return rows;
}

bool SchoolDb::HasSchool() {
  std::lock_guard lock(_impl->mutex);
  bool any = _impl->anySchool.Reset().Step();
  _impl->anySchool.Reset();
  return any;
}

std::int64_t SchoolDb::Now() const { return _impl->Now(); }

void SchoolDb::PrepareLogins() { _impl->DummyHash(); }

std::optional<std::string> SchoolDb::Login(const std::string& login, const std::string& password) {
  const std::string& dummy = _impl->DummyHash();
  std::int64_t studentId = 0;
  std::string hash;
  {
    std::lock_guard lock(_impl->mutex);
    SqliteStatement& q = _impl->studentByLogin;
    q.Reset().Bind(1, login);
    if (q.Step()) {
      studentId = q.Int(0);
      hash = q.Text(1);
    }
    q.Reset();
  }
  // The slow verification runs without the lock so other children's requests go on.
  if (studentId == 0) hash = dummy;
  if (_impl->options.onVerify) _impl->options.onVerify(hash);
  if (!Secrets::VerifyPassword(hash, password) || studentId == 0) return std::nullopt;
  // A hash made with older limits is made again now that the password is known to be right.
  std::string upgraded;
  if (Secrets::NeedsRehash(hash, _impl->options.fastHashForTests))
    upgraded = Secrets::HashPassword(password, _impl->options.fastHashForTests);

  std::string uuid = Secrets::NewToken();
  std::lock_guard lock(_impl->mutex);
  if (!upgraded.empty()) _impl->setHash.Reset().Bind(1, studentId).Bind(2, upgraded).Run();
  std::int64_t now = _impl->Now();
  _impl->FlushLocked();
  _impl->dropIdle.Reset().Bind(1, now - _impl->options.sessionIdleSeconds).Run();
  _impl->insertSession.Reset().BindBlob(1, Secrets::TokenDigest(uuid))
      .BindBlob(2, Secrets::TokenDigest(Secrets::UserNoOf(uuid))).Bind(3, studentId).Bind(4, now).Run();
  return uuid;
}

std::optional<SessionInfo> SchoolDb::UserInfo(const std::string& uuid) {
  std::lock_guard lock(_impl->mutex);
  std::int64_t now = _impl->Now();
  Impl::Live live = _impl->FindSession(_impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0) return std::nullopt;
  _impl->Touch(live, now, false);

  SessionInfo info;
  info.uuid = uuid;
  info.userNo = Secrets::UserNoOf(uuid);
  info.isGuest = live.isGuest;
  SqliteStatement& closing = _impl->closingOf;
  closing.Reset().Bind(1, live.studentId);
  if (closing.Step() && !closing.IsNull(0) && !closing.IsNull(1)) {
    info.closingStart = closing.Text(0);
    info.closingEnd = closing.Text(1);
  }
  closing.Reset();
  // The guest account is shared by every child who has none, so it never restores progress:
  // one child's stage must not show up in another's game.
  if (!live.isGuest) {
    SqliteStatement& last = _impl->lastProgress;
    last.Reset().Bind(1, live.studentId);
    if (last.Step()) {
      info.lastGrade = static_cast<int>(last.Int(0));
      info.lastStage = static_cast<int>(last.Int(1));
      info.lastLevel = static_cast<int>(last.Int(2));
    }
    last.Reset();
  }
  return info;
}

SaveStatus SchoolDb::SaveProgress(const std::string& userNo, int grade, int stage, int level) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(_impl->options.saveRetryMilliseconds);
  for (;;) {
    {
      std::lock_guard lock(_impl->mutex);
      std::int64_t now = _impl->Now();
      Impl::Live live = _impl->FindSession(_impl->sessionByUser, userNo, now);
      if (live.sessionId == 0) return SaveStatus::NoSession;
      try {
        _impl->Touch(live, now, false);
        if (live.isGuest) return SaveStatus::Guest;
        _impl->insertProgress.Reset().Bind(1, live.studentId).Bind(2, grade).Bind(3, stage).Bind(4, level).Bind(5, now).Run();
        return SaveStatus::Saved;
      } catch (const DbError& e) {
        if (!e.IsBusy()) throw;
        if (std::chrono::steady_clock::now() >= giveUp) throw SaveBusyError(e.what(), e.Code());
      }
    }
    if (_impl->options.onSaveBusy) _impl->options.onSaveBusy();
    // Between tries the lock is free for the other children's requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool SchoolDb::RecordPlay(const std::string& userNo, const std::string& uuid) {
  std::lock_guard lock(_impl->mutex);
  std::int64_t now = _impl->Now();
  Impl::Live live = _impl->FindSession(_impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0 || userNo.size() > 64 || live.otherDigest != Secrets::TokenDigest(userNo)) return false;
  _impl->Touch(live, now, true);
  return true;
}

namespace {
// Both of the session's identifiers, as the game sends them with its signal.
bool SameSession(const std::string& userNo, const std::string& otherDigest) {
  return !userNo.empty() && userNo.size() <= 64 && otherDigest == Secrets::TokenDigest(userNo);
}
} // namespace

RecordAnswer SchoolDb::LoadRecord(const std::string& userNo, const std::string& uuid) {
  RecordAnswer answer;
  std::lock_guard lock(_impl->mutex);
  std::int64_t now = _impl->Now();
  Impl::Live live = _impl->FindSession(_impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0 || !SameSession(userNo, live.otherDigest)) return answer;
  _impl->Touch(live, now, false);
  if (live.isGuest) {
    answer.status = RecordStatus::Guest;
    return answer;
  }
  answer.status = RecordStatus::Ok;
  SqliteStatement& q = _impl->recordOf;
  q.Reset().Bind(1, live.studentId);
  if (q.Step()) {
    answer.revision = q.Int(0);
    answer.record = q.Text(1);
  }
  q.Reset();
  return answer;
}

RecordAnswer SchoolDb::SaveRecord(const std::string& userNo, const std::string& uuid, std::int64_t baseRevision,
                                  const ChildRecord& record) {
  const std::string body = record.ToJson();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(_impl->options.saveRetryMilliseconds);
  for (;;) {
    {
      std::lock_guard lock(_impl->mutex);
      RecordAnswer answer;
      std::int64_t now = _impl->Now();
      Impl::Live live = _impl->FindSession(_impl->sessionByUuid, uuid, now);
      if (live.sessionId == 0 || !SameSession(userNo, live.otherDigest)) return answer;
      try {
        _impl->Touch(live, now, false);
        if (live.isGuest) {
          answer.status = RecordStatus::Guest;
          return answer;
        }
        // The revision is read and written in one transaction, so two devices of one account
        // cannot both build on the same revision.
        Transaction tx(_impl->db);
        SqliteStatement& q = _impl->recordOf;
        q.Reset().Bind(1, live.studentId);
        std::int64_t stored = 0;
        std::string storedBody;
        if (q.Step()) {
          stored = q.Int(0);
          storedBody = q.Text(1);
        }
        q.Reset();
        if (baseRevision != stored) {
          answer.status = RecordStatus::Stale;
          answer.revision = stored;
          answer.record = std::move(storedBody);
          return answer;
        }
        _impl->storeRecord.Reset().Bind(1, live.studentId).Bind(2, stored + 1).Bind(3, body).Bind(4, record.score)
            .Bind(5, record.blocks[0]).Bind(6, record.blocks[1]).Bind(7, record.blocks[2]).Bind(8, record.blocks[3])
            .Bind(9, static_cast<std::int64_t>(record.pieces.size())).Bind(10, now).Run();
        tx.Commit();
        answer.status = RecordStatus::Ok;
        answer.revision = stored + 1;
        return answer;
      } catch (const DbError& e) {
        if (!e.IsBusy()) throw;
        if (std::chrono::steady_clock::now() >= giveUp) throw SaveBusyError(e.what(), e.Code());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<RankingRow> SchoolDb::ClassRanking(const std::string& userNo, const std::string& uuid, RecordStatus* status,
                                               int limit) {
  std::vector<RankingRow> rows;
  RecordStatus outcome = RecordStatus::NoSession;
  std::lock_guard lock(_impl->mutex);
  std::int64_t now = _impl->Now();
  Impl::Live live = _impl->FindSession(_impl->sessionByUuid, uuid, now);
  if (live.sessionId != 0 && SameSession(userNo, live.otherDigest)) {
    _impl->Touch(live, now, false);
    outcome = live.isGuest ? RecordStatus::Guest : RecordStatus::Ok;
  }
  if (outcome == RecordStatus::Ok) {
    SqliteStatement& c = _impl->classOf;
    c.Reset().Bind(1, live.studentId);
    const bool found = c.Step();
    const std::int64_t school = found ? c.Int(0) : 0;
    const std::int64_t grade = found ? c.Int(1) : 0;
    c.Reset();
    if (found) {
      SqliteStatement& q = _impl->ranking;
      q.Reset().Bind(1, school).Bind(2, grade).Bind(3, static_cast<std::int64_t>(std::max(1, limit)));
      while (q.Step()) {
        RankingRow row;
        row.isMe = q.Int(0) == live.studentId;
        row.name = q.Text(1);
        row.score = q.Int(2);
        // Equal scores share a place; the next score's place counts everyone above it.
        row.place = (!rows.empty() && rows.back().score == row.score) ? rows.back().place : static_cast<int>(rows.size()) + 1;
        rows.push_back(std::move(row));
      }
      q.Reset();
    }
  }
  if (status) *status = outcome;
  return rows;
}

void SchoolDb::Flush() {
  std::lock_guard lock(_impl->mutex);
  _impl->FlushLocked();
}

} // namespace MbServer
