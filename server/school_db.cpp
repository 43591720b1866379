#include "server/school_db.h"

#include <chrono>
#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/secrets.h"

namespace MbServer {

namespace {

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

} // namespace

struct SchoolDb::Impl {
  Impl(const std::string& address, Options options, bool migrate)
      : options(std::move(options)), migrate(migrate), connection(OpenDatabase(address)), db(*connection) {}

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
    if (db.Backend() == DbBackend::Sqlite) {
      db.Exec("PRAGMA journal_mode=WAL");
      // WAL with NORMAL sync stays consistent after a crash; it may only lose the last
      // moments of play time on a power cut.
      db.Exec("PRAGMA synchronous=NORMAL");
      db.Exec("PRAGMA foreign_keys=ON");
    }
    if (migrate) MigrateSchema(db);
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
  Live FindSession(DbStatement& find, const std::string& token, std::int64_t now) {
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

  // On a SQLite file session activity and play time are written behind, at most a second
  // late: the game sends a signal every minute from every child, and a commit per signal
  // would cost far more than answering it. Liveness checks read the pending times as well.
  // Instances that share a PostgreSQL database keep nothing of their own, so any of them can
  // be stopped at any moment: there every signal is written at once.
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
    if (!writeBehind || steady - lastFlush >= std::chrono::seconds(1)) FlushLocked();
  }
  void FlushLocked() {
    lastFlush = std::chrono::steady_clock::now();
    if (pending.empty()) return;
    DbTransaction tx(db);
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
  bool migrate;
  std::unique_ptr<DbConnection> connection;
  DbConnection& db;
  std::mutex mutex;
  bool ready = Setup();
  const bool writeBehind = db.Backend() == DbBackend::Sqlite;

  DbStatement schoolByName{db, "SELECT id FROM schools WHERE name = ?1"};
  DbStatement insertSchool{db, "INSERT INTO schools(name) VALUES (?1)"};
  DbStatement setClosing{db, "UPDATE schools SET closing_start = ?2, closing_end = ?3 WHERE id = ?1"};
  DbStatement insertStudent{
      db, "INSERT INTO students(login, password_hash, name, grade, number, school_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"};
  DbStatement numberTaken{
      db, "SELECT 1 FROM students WHERE school_id = ?1 AND grade = ?2 AND number = ?3 AND is_guest = 0"};
  DbStatement guestId{db, "SELECT id FROM students WHERE is_guest = 1"};
  DbStatement loginTaken{db, "SELECT 1 FROM students WHERE login = ?1 AND id IS DISTINCT FROM CAST(?2 AS BIGINT)"};
  DbStatement insertGuest{
      db, "INSERT INTO students(login, password_hash, name, grade, number, is_guest) VALUES (?1, ?2, '손님', 0, 0, 1)"};
  DbStatement updateGuest{db, "UPDATE students SET login = ?2, password_hash = ?3 WHERE id = ?1"};
  DbStatement setGuestSchool{db, "UPDATE students SET school_id = ?2 WHERE id = ?1 AND is_guest = 1"};
  DbStatement anySchool{db, "SELECT 1 FROM schools LIMIT 1"};
  DbStatement studentByLogin{db, "SELECT id, password_hash FROM students WHERE login = ?1"};
  DbStatement setHash{db, "UPDATE students SET password_hash = ?2 WHERE id = ?1"};
  DbStatement dropIdle{db, "DELETE FROM sessions WHERE last_seen < ?1"};
  DbStatement insertSession{
      db, "INSERT INTO sessions(uuid_digest, user_digest, student_id, created_at, last_seen) VALUES (?1, ?2, ?3, ?4, ?4)"};
  DbStatement sessionByUuid{db,
                                "SELECT se.id, se.student_id, st.is_guest, se.user_digest, se.last_seen FROM sessions se "
                                "JOIN students st ON st.id = se.student_id WHERE se.uuid_digest = ?1"};
  DbStatement sessionByUser{db,
                                "SELECT se.id, se.student_id, st.is_guest, se.uuid_digest, se.last_seen FROM sessions se "
                                "JOIN students st ON st.id = se.student_id WHERE se.user_digest = ?1"};
  DbStatement touchSession{db, "UPDATE sessions SET last_seen = CASE WHEN last_seen > ?2 THEN last_seen ELSE ?2 END WHERE id = ?1"};
  DbStatement closingOf{db,
                            "SELECT sc.closing_start, sc.closing_end FROM students st "
                            "JOIN schools sc ON sc.id = st.school_id WHERE st.id = ?1"};
  DbStatement lastProgress{db,
                               "SELECT grade, stage, level FROM progress WHERE student_id = ?1 ORDER BY id DESC LIMIT 1"};
  DbStatement insertProgress{
      db, "INSERT INTO progress(student_id, grade, stage, level, saved_at) VALUES (?1, ?2, ?3, ?4, ?5)"};
  DbStatement recordPlay{db,
                             "INSERT INTO play_time(session_id, student_id, first_at, last_at) VALUES (?1, ?2, ?3, ?4) "
                             "ON CONFLICT(session_id) DO UPDATE SET last_at ="
                             " CASE WHEN excluded.last_at > play_time.last_at THEN excluded.last_at ELSE play_time.last_at END"};
  DbStatement recordOf{db, "SELECT revision, body FROM records WHERE student_id = ?1"};
  // The first save of a record, and every later one, succeed only on the revision they build
  // on; the database decides between two servers saving one record at once.
  DbStatement insertRecord{
      db,
      "INSERT INTO records(student_id, revision, body, score, block0, block1, block2, block3, pieces, saved_at)"
      " VALUES (?1, ?2 + 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(student_id) DO NOTHING"};
  DbStatement updateRecord{
      db,
      "UPDATE records SET revision = ?2 + 1, body = ?3, score = ?4, block0 = ?5, block1 = ?6, block2 = ?7,"
      " block3 = ?8, pieces = ?9, saved_at = ?10 WHERE student_id = ?1 AND revision = ?2"};
  // Failed sign-ins (see LoginThrottle).
  DbStatement failuresOf{db, "SELECT failures, last_failure FROM login_failures WHERE scope = ?1 AND key = ?2"};
  DbStatement addFailure{
      db,
      "INSERT INTO login_failures(scope, key, failures, last_failure) VALUES (?1, ?2, 1, ?3)"
      " ON CONFLICT(scope, key) DO UPDATE SET failures ="
      " CASE WHEN ?3 - login_failures.last_failure >= ?4 THEN 1 ELSE login_failures.failures + 1 END,"
      " last_failure = ?3"};
  DbStatement clearFailures{db, "DELETE FROM login_failures WHERE scope = ?1 AND key = ?2"};
  DbStatement dropFadedFailures{db, "DELETE FROM login_failures WHERE scope = ?1 AND last_failure <= ?2"};
  DbStatement countFailures{db, "SELECT COUNT(*) FROM login_failures WHERE scope = ?1"};
  DbStatement dropOldestFailures{
      db,
      "DELETE FROM login_failures WHERE scope = ?1 AND key IN"
      " (SELECT key FROM login_failures WHERE scope = ?1 ORDER BY last_failure, key LIMIT ?2)"};
  DbStatement ping{db, "SELECT 1"};
  DbStatement classOf{db, "SELECT school_id, grade FROM students WHERE id = ?1 AND is_guest = 0"};
  DbStatement ranking{db,
                          "SELECT st.id, st.name, COALESCE(r.score, 0) AS s FROM students st"
                          " LEFT JOIN records r ON r.student_id = st.id"
                          " WHERE st.school_id = ?1 AND st.grade = ?2 AND st.is_guest = 0"
                          " ORDER BY s DESC, st.number, st.id LIMIT ?3"};
  DbStatement report{
      db,
      "SELECT COALESCE(sc.name, ''), st.login, st.name, st.grade, st.number, st.is_guest,"
      " (SELECT p.grade FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT p.stage FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT p.level FROM progress p WHERE p.student_id = st.id ORDER BY p.id DESC LIMIT 1),"
      " (SELECT COUNT(*) FROM progress p WHERE p.student_id = st.id),"
      " (SELECT COALESCE(SUM(t.last_at - t.first_at), 0) FROM play_time t WHERE t.student_id = st.id),"
      " CASE WHEN r.student_id IS NULL THEN 0 ELSE 1 END, COALESCE(r.block0, 0), COALESCE(r.block1, 0), COALESCE(r.block2, 0),"
      " COALESCE(r.block3, 0), COALESCE(r.pieces, 0), COALESCE(r.score, 0)"
      " FROM students st LEFT JOIN schools sc ON sc.id = st.school_id LEFT JOIN records r ON r.student_id = st.id"
      " WHERE CAST(?1 AS BIGINT) IS NULL OR st.school_id = CAST(?1 AS BIGINT)"
      " ORDER BY st.is_guest, sc.name, st.grade, st.number, st.login"};
};

// One connection and its statements, held by one request at a time.
struct SchoolDb::Lease {
  Impl* impl;
  std::unique_lock<std::mutex> lock;
  Impl* operator->() const { return impl; }
};

SchoolDb::SchoolDb(const std::string& path, Options options) {
  Secrets::Init();
  _impls.push_back(std::make_unique<Impl>(path, options, true));
  _impl = _impls.front().get();
  // A SQLite file takes one writer at a time anyway, and its batched play time lives with its
  // one connection. PostgreSQL serves several requests of an instance at once.
  if (_impl->db.Backend() == DbBackend::Postgres) {
    for (int i = 1; i < std::max(1, options.connections); ++i) _impls.push_back(std::make_unique<Impl>(path, options, false));
  }
}

SchoolDb::Lease SchoolDb::Take() {
  const size_t n = _impls.size();
  const size_t start = _next.fetch_add(1, std::memory_order_relaxed) % n;
  for (size_t i = 0; i < n; ++i) {
    Impl* impl = _impls[(start + i) % n].get();
    std::unique_lock lock(impl->mutex, std::try_to_lock);
    if (lock.owns_lock()) return Lease{impl, std::move(lock)};
  }
  Impl* impl = _impls[start].get();
  return Lease{impl, std::unique_lock(impl->mutex)};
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
  Lease impl = Take();
  try {
    impl->insertSchool.Reset().Bind(1, name).Run();
  } catch (const DbError& e) {
    if (e.IsConstraint()) throw AdminError("a school named \"" + name + "\" already exists");
    throw;
  }
}

void SchoolDb::SetClosing(const std::string& school, const std::string& start, const std::string& end) {
  if (!IsValidTime(start) || !IsValidTime(end)) throw AdminError("closing times must be written HH:mm, e.g. 08:30 or 21:00");
  Lease impl = Take();
  std::int64_t id = impl->SchoolId(school);
  impl->setClosing.Reset().Bind(1, id).Bind(2, start).Bind(3, end).Run();
}

void SchoolDb::ClearClosing(const std::string& school) {
  Lease impl = Take();
  std::int64_t id = impl->SchoolId(school);
  impl->setClosing.Reset().Bind(1, id).BindNull(2).BindNull(3).Run();
}

void SchoolDb::AddStudent(const std::string& login, const std::string& password, const StudentRecord& student) {
  CheckLoginId(login);
  CheckLabel("the student's name", student.name, 64);
  CheckPassword(password);
  if (student.grade < 1 || student.grade > 6) throw AdminError("the grade must be 1 to 6");
  if (student.number < 1 || student.number > 99) throw AdminError("the number in class must be 1 to 99");
  // Hash before taking the lock: Argon2id is slow on purpose and must not hold up the game.
  std::string hash = Secrets::HashPassword(password, _impl->options.fastHashForTests);
  Lease impl = Take();
  std::int64_t schoolId = impl->SchoolId(student.school);
  // Two children with one number in one class would be told apart by nobody in the report.
  bool numberTaken = impl->numberTaken.Reset().Bind(1, schoolId).Bind(2, student.grade).Bind(3, student.number).Step();
  impl->numberTaken.Reset();
  if (numberTaken)
    throw AdminError("grade " + std::to_string(student.grade) + " of \"" + student.school + "\" already has a student number " +
                     std::to_string(student.number));
  try {
    impl->insertStudent.Reset().Bind(1, login).Bind(2, hash).Bind(3, student.name)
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
  Lease impl = Take();
  DbTransaction tx(impl->db);
  std::optional<std::int64_t> guest;
  if (impl->guestId.Reset().Step()) guest = impl->guestId.Int(0);
  impl->guestId.Reset();
  impl->loginTaken.Reset().Bind(1, login);
  if (guest) impl->loginTaken.Bind(2, *guest);
  bool taken = impl->loginTaken.Step();
  impl->loginTaken.Reset();
  if (taken) throw AdminError("the login id \"" + login + "\" belongs to a student");
  if (guest) {
    impl->updateGuest.Reset().Bind(1, *guest).Bind(2, login).Bind(3, hash).Run();
  } else {
    impl->insertGuest.Reset().Bind(1, login).Bind(2, hash).Run();
    if (impl->guestId.Reset().Step()) guest = impl->guestId.Int(0);
    impl->guestId.Reset();
  }
  if (!school.empty()) {
    std::int64_t schoolId = impl->SchoolId(school);
    impl->setGuestSchool.Reset().Bind(1, *guest).Bind(2, schoolId).Run();
  }
  tx.Commit();
}

std::vector<StudentReport> SchoolDb::Report(const std::string& school) {
  Lease impl = Take();
  impl->FlushLocked();
  DbStatement& q = impl->report;
  if (school.empty()) {
    q.Reset();
  } else {
    std::int64_t id = impl->SchoolId(school);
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
  Lease impl = Take();
  bool any = impl->anySchool.Reset().Step();
  impl->anySchool.Reset();
  return any;
}

std::int64_t SchoolDb::Now() const { return _impl->Now(); }

void SchoolDb::PrepareLogins() {
  for (auto& impl : _impls) impl->DummyHash();
}

std::optional<std::string> SchoolDb::Login(const std::string& login, const std::string& password) {
  const std::string& dummy = _impl->DummyHash();
  std::int64_t studentId = 0;
  std::string hash;
  {
    Lease impl = Take();
    DbStatement& q = impl->studentByLogin;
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
  Lease impl = Take();
  if (!upgraded.empty()) impl->setHash.Reset().Bind(1, studentId).Bind(2, upgraded).Run();
  std::int64_t now = impl->Now();
  impl->FlushLocked();
  impl->dropIdle.Reset().Bind(1, now - impl->options.sessionIdleSeconds).Run();
  impl->insertSession.Reset().BindBlob(1, Secrets::TokenDigest(uuid))
      .BindBlob(2, Secrets::TokenDigest(Secrets::UserNoOf(uuid))).Bind(3, studentId).Bind(4, now).Run();
  return uuid;
}

std::optional<SessionInfo> SchoolDb::UserInfo(const std::string& uuid) {
  Lease impl = Take();
  std::int64_t now = impl->Now();
  Impl::Live live = impl->FindSession(impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0) return std::nullopt;
  impl->Touch(live, now, false);

  SessionInfo info;
  info.uuid = uuid;
  info.userNo = Secrets::UserNoOf(uuid);
  info.isGuest = live.isGuest;
  DbStatement& closing = impl->closingOf;
  closing.Reset().Bind(1, live.studentId);
  if (closing.Step() && !closing.IsNull(0) && !closing.IsNull(1)) {
    info.closingStart = closing.Text(0);
    info.closingEnd = closing.Text(1);
  }
  closing.Reset();
  // The guest account is shared by every child who has none, so it never restores progress:
  // one child's stage must not show up in another's game.
  if (!live.isGuest) {
    DbStatement& last = impl->lastProgress;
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
      Lease impl = Take();
      std::int64_t now = impl->Now();
      Impl::Live live = impl->FindSession(impl->sessionByUser, userNo, now);
      if (live.sessionId == 0) return SaveStatus::NoSession;
      try {
        impl->Touch(live, now, false);
        if (live.isGuest) return SaveStatus::Guest;
        impl->insertProgress.Reset().Bind(1, live.studentId).Bind(2, grade).Bind(3, stage).Bind(4, level).Bind(5, now).Run();
        return SaveStatus::Saved;
      } catch (const DbError& e) {
        // A busy SQLite file, or a PostgreSQL database that has gone (a restart, a fail-over),
        // may be back in a moment; the save is tried again before the game is asked to resend.
        if (!e.IsBusy() && !e.IsUnavailable()) throw;
        if (std::chrono::steady_clock::now() >= giveUp) throw SaveBusyError(e.what(), e.Code());
      }
    }
    if (_impl->options.onSaveBusy) _impl->options.onSaveBusy();
    // Between tries the lock is free for the other children's requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool SchoolDb::RecordPlay(const std::string& userNo, const std::string& uuid) {
  Lease impl = Take();
  std::int64_t now = impl->Now();
  Impl::Live live = impl->FindSession(impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0 || userNo.size() > 64 || live.otherDigest != Secrets::TokenDigest(userNo)) return false;
  impl->Touch(live, now, true);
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
  Lease impl = Take();
  std::int64_t now = impl->Now();
  Impl::Live live = impl->FindSession(impl->sessionByUuid, uuid, now);
  if (live.sessionId == 0 || !SameSession(userNo, live.otherDigest)) return answer;
  impl->Touch(live, now, false);
  if (live.isGuest) {
    answer.status = RecordStatus::Guest;
    return answer;
  }
  answer.status = RecordStatus::Ok;
  DbStatement& q = impl->recordOf;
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
      Lease impl = Take();
      RecordAnswer answer;
      std::int64_t now = impl->Now();
      Impl::Live live = impl->FindSession(impl->sessionByUuid, uuid, now);
      if (live.sessionId == 0 || !SameSession(userNo, live.otherDigest)) return answer;
      try {
        impl->Touch(live, now, false);
        if (live.isGuest) {
          answer.status = RecordStatus::Guest;
          return answer;
        }
        // The save is one conditional statement: it stores only on the revision it builds on,
        // so of two servers (or two devices) saving at once on one revision, exactly one
        // succeeds; the other is told what is stored now.
        DbStatement& store = baseRevision == 0 ? impl->insertRecord : impl->updateRecord;
        const std::int64_t stored = baseRevision;
        const std::int64_t changed = store.Reset().Bind(1, live.studentId).Bind(2, baseRevision).Bind(3, body)
            .Bind(4, record.score).Bind(5, record.blocks[0]).Bind(6, record.blocks[1]).Bind(7, record.blocks[2])
            .Bind(8, record.blocks[3]).Bind(9, static_cast<std::int64_t>(record.pieces.size())).Bind(10, now).Run();
        if (changed == 0) {
          DbStatement& q = impl->recordOf;
          q.Reset().Bind(1, live.studentId);
          answer.status = RecordStatus::Stale;
          if (q.Step()) {
            answer.revision = q.Int(0);
            answer.record = q.Text(1);
          }
          q.Reset();
          return answer;
        }
        answer.status = RecordStatus::Ok;
        answer.revision = stored + 1;
        return answer;
      } catch (const DbError& e) {
        // A busy SQLite file, or a PostgreSQL database that has gone (a restart, a fail-over),
        // may be back in a moment; the save is tried again before the game is asked to resend.
        if (!e.IsBusy() && !e.IsUnavailable()) throw;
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
  Lease impl = Take();
  std::int64_t now = impl->Now();
  Impl::Live live = impl->FindSession(impl->sessionByUuid, uuid, now);
  if (live.sessionId != 0 && SameSession(userNo, live.otherDigest)) {
    impl->Touch(live, now, false);
    outcome = live.isGuest ? RecordStatus::Guest : RecordStatus::Ok;
  }
  if (outcome == RecordStatus::Ok) {
    DbStatement& c = impl->classOf;
    c.Reset().Bind(1, live.studentId);
    const bool found = c.Step();
    const std::int64_t school = found ? c.Int(0) : 0;
    const std::int64_t grade = found ? c.Int(1) : 0;
    c.Reset();
    if (found) {
      DbStatement& q = impl->ranking;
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

bool SchoolDb::Ping() {
  Lease impl = Take();
  try {
    impl->db.Ping();
    return true;
  } catch (const DbError&) {
    return false;
  }
}

DbBackend SchoolDb::Backend() const { return _impl->db.Backend(); }

LoginFailures SchoolDb::FailuresOf(const std::string& scope, const std::string& key) {
  Lease impl = Take();
  LoginFailures out;
  DbStatement& q = impl->failuresOf;
  q.Reset().Bind(1, scope).Bind(2, key);
  if (q.Step()) {
    out.failures = static_cast<int>(q.Int(0));
    out.lastFailure = q.Int(1);
  }
  q.Reset();
  return out;
}

void SchoolDb::AddFailure(const std::string& scope, const std::string& key, std::int64_t now, int forgetAfterSeconds,
                          std::size_t maxKeys) {
  Lease impl = Take();
  impl->addFailure.Reset().Bind(1, scope).Bind(2, key).Bind(3, now).Bind(4, forgetAfterSeconds).Run();
  DbStatement& count = impl->countFailures;
  count.Reset().Bind(1, scope);
  const std::int64_t keys = count.Step() ? count.Int(0) : 0;
  count.Reset();
  if (keys <= static_cast<std::int64_t>(maxKeys)) return;
  // Too many keys: forget the faded ones, then the oldest half.
  impl->dropFadedFailures.Reset().Bind(1, scope).Bind(2, now - forgetAfterSeconds).Run();
  count.Reset().Bind(1, scope);
  const std::int64_t left = count.Step() ? count.Int(0) : 0;
  count.Reset();
  if (left > static_cast<std::int64_t>(maxKeys)) impl->dropOldestFailures.Reset().Bind(1, scope).Bind(2, left / 2).Run();
}

void SchoolDb::ClearFailures(const std::string& scope, const std::string& key) {
  Lease impl = Take();
  impl->clearFailures.Reset().Bind(1, scope).Bind(2, key).Run();
}

void SchoolDb::Flush() {
  Lease impl = Take();
  impl->FlushLocked();
}

} // namespace MbServer
