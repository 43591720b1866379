#pragma once
// The school server's store: schools and their closing periods, students and the one guest
// account, game sessions, progress saves and play time. SchoolDb is both what the teacher's
// command line administers and what the game API answers from; it is safe to use from many
// threads at once.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/child_record.h"
#include "server/db.h"

namespace MbServer {

// An administrative request that cannot be carried out (unknown school, login taken, bad value);
// the message is meant for the teacher.
class AdminError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct SchoolDbOptions {
  // Argon2id with the library's minimum limits instead of the interactive ones, so tests stay
  // fast under the sanitizers. Each stored hash carries its own limits, so a login verifies
  // whichever way the password was stored.
  bool fastHashForTests = false;
  // A session that has seen no request for this long is forgotten. The game posts a signal
  // every minute while it runs, so only the pause between login and session start counts.
  int sessionIdleSeconds = 30 * 60;
  // Seconds since the epoch; tests step it. Empty: the system clock.
  std::function<std::int64_t()> clock;
  // Connections a server keeps to a PostgreSQL database, so that requests are answered side by
  // side; a SQLite file always has one.
  int connections = 4;
  // A statement waits this long for another writer (the teacher's command line) to finish.
  int busyTimeoutMilliseconds = 5000;
  // A progress save that meets a busy database tries again for this long (in all, at most this
  // plus one busy time-out, which stays under the game's time-out per try) before it gives up
  // with SaveBusyError.
  int saveRetryMilliseconds = 3000;
  // Tests: called each time a progress save has met a busy database and is about to try again.
  std::function<void()> onSaveBusy;
  // Tests: sees the hash each login attempt verifies its password against.
  std::function<void(const std::string& hash)> onVerify;
};

// A progress save that could not be stored in time because another writer held the database;
// nothing was stored and the game should send it again.
class SaveBusyError : public DbError {
public:
  using DbError::DbError;
};

// A student as the teacher enters it.
struct StudentRecord {
  std::string school;
  std::string name;
  int grade = 0;  // school grade, 1-6
  int number = 0; // number in class, 1-99
};

// One line of the teacher's report.
struct StudentReport {
  std::string school; // empty for the guest account
  std::string login;
  std::string name;
  int grade = 0;
  int number = 0;
  bool isGuest = false;
  int lastGrade = 0;
  int lastStage = 0;
  int lastLevel = 0;
  int saves = 0;
  std::int64_t secondsPlayed = 0;
  std::int64_t MinutesPlayed() const { return secondsPlayed / 60; }
  // From the child's stored record; all 0 while the game has stored none.
  bool hasRecord = false;
  std::array<int, 4> blocks{0, 0, 0, 0};
  int pieces = 0;
  std::int64_t score = 0;
};

// The outcome of loading or saving the child's record.
enum class RecordStatus { Ok, Stale, NoSession, Guest };

struct RecordAnswer {
  RecordStatus status = RecordStatus::NoSession;
  // The stored revision (0: nothing stored yet) and, for a load or a stale save, the stored
  // record's canonical JSON (empty when there is none).
  std::int64_t revision = 0;
  std::string record;
};

// One row of the class ranking.
struct RankingRow {
  int place = 0;
  std::string name;
  std::int64_t score = 0;
  bool isMe = false;
};

// What the game learns when it starts a session.
struct SessionInfo {
  std::string uuid;
  std::string userNo;
  bool isGuest = false;
  std::optional<std::string> closingStart; // "HH:mm", both set or both empty
  std::optional<std::string> closingEnd;
  int lastGrade = 0;
  int lastStage = 0;
  int lastLevel = 0;
};

enum class SaveStatus { Saved, NoSession, Guest };

// The failed sign-ins counted for one key (see LoginThrottle).
struct LoginFailures {
  int failures = 0;
  std::int64_t lastFailure = 0;
};

class SchoolDb {
public:
  using Options = SchoolDbOptions;

  // Opens the database: a SQLite file (created when missing, in WAL mode) or a PostgreSQL
  // connection address ("postgresql://..."), and brings its schema up to date. Throws DbError,
  // SchemaTooNewError when the database was made by a newer server.
  explicit SchoolDb(const std::string& address, Options options = {});
  ~SchoolDb();
  SchoolDb(const SchoolDb&) = delete;
  SchoolDb& operator=(const SchoolDb&) = delete;

  // Administration. Each throws AdminError for a request that cannot be carried out and
  // DbError when the database fails.
  void AddSchool(const std::string& name);
  // start and end are "HH:mm"; a start after the end is a period across midnight.
  void SetClosing(const std::string& school, const std::string& start, const std::string& end);
  void ClearClosing(const std::string& school);
  void AddStudent(const std::string& login, const std::string& password, const StudentRecord& student);
  // Creates the guest account or replaces its login and password. With a school, the guest
  // becomes that school's, so guest sessions get its closing period; without one, the guest's
  // school stays as it was.
  void SetGuest(const std::string& login, const std::string& password, const std::string& school = {});
  // Every student (of one school when school is not empty; the guest too when it belongs to
  // that school or no school is given).
  std::vector<StudentReport> Report(const std::string& school = {});
  bool HasSchool();

  // The game's side. None of these throws for bad input; DbError only when the database fails.
  // Checks the password and opens a session; returns its identifier.
  std::optional<std::string> Login(const std::string& login, const std::string& password);
  std::optional<SessionInfo> UserInfo(const std::string& uuid);
  SaveStatus SaveProgress(const std::string& userNo, int grade, int stage, int level);
  // Extends the session's play time; false when userNo and uuid name no live session.
  bool RecordPlay(const std::string& userNo, const std::string& uuid);

  // The child's record for the session that userNo and uuid both name. Guests have none.
  RecordAnswer LoadRecord(const std::string& userNo, const std::string& uuid);
  // Stores the record when baseRevision is the stored one (0 for the first save) and answers
  // the new revision; otherwise Stale with what is stored, and nothing changes. Throws
  // SaveBusyError when another writer held the database for too long.
  RecordAnswer SaveRecord(const std::string& userNo, const std::string& uuid, std::int64_t baseRevision,
                          const ChildRecord& record);
  // The children of the session's school and grade by cumulative score, best first, at most
  // `limit`; equal scores share a place. Empty for a guest or no session (see status).
  std::vector<RankingRow> ClassRanking(const std::string& userNo, const std::string& uuid, RecordStatus* status,
                                       int limit = 30);

  // Writes the session activity and play time held back for batching (at most a second's
  // worth); the server calls it when idle, and the destructor calls it too.
  void Flush();

  // Whether the database answers a trivial query now.
  bool Ping();
  DbBackend Backend() const;

  // Failed sign-ins per scope ("game/login", "teacher/address", ...) and key, shared by every
  // server on the database. AddFailure starts the count again after forgetAfterSeconds without
  // a failure, and keeps at most maxKeys keys per scope, dropping the oldest first.
  LoginFailures FailuresOf(const std::string& scope, const std::string& key);
  void AddFailure(const std::string& scope, const std::string& key, std::int64_t now, int forgetAfterSeconds,
                  std::size_t maxKeys);
  void ClearFailures(const std::string& scope, const std::string& key);

  // Seconds since the epoch, by the options' clock.
  std::int64_t Now() const;
  // Makes ahead of time what the first login needs (the stand-in hash for unknown login ids,
  // as slow as any password hash), so that the first child does not wait for it.
  void PrepareLogins();

  // The one place these rules live, shared with the command line.
  static bool IsValidTime(const std::string& hhmm);

private:
  struct Impl;
  struct Lease;
  // Waits for a free connection of the pool (a SQLite file has one).
  Lease Take();
  std::vector<std::unique_ptr<Impl>> _impls;
  Impl* _impl = nullptr; // the first, which also holds the options
  std::atomic<size_t> _next{0};
};

} // namespace MbServer
