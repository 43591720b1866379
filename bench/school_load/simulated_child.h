#pragma once
// One child playing the game against a group of school server instances, at a quicker pace
// than a real child: log in, start the session, load the record, then quizzes (a progress
// save and a record save each), furniture made and placed (record saves), a look at the record
// now and then, and the session signal at a fixed interval. Requests go to the instances in
// turn, as a load balancer without session affinity sends them; an instance that does not
// answer is skipped for a while and the request goes to the next one. The child remembers
// every save the server acknowledged, so that afterwards nothing acknowledged can have gone.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/school_load/load_link.h"

namespace MbLoad {

using Clock = std::chrono::steady_clock;

struct LoadSettings {
  std::string host = "127.0.0.1";
  std::vector<int> ports;
  int children = 500;
  double seconds = 60;
  // Logins are spread over this much of the start of the run. Each login costs a deliberately
  // slow password hash, so a whole district logging in within a few seconds is a test of its
  // own, not the steady load measured here.
  double rampSeconds = 20;
  // Mean pause between a child's actions (uniform between zero and twice this).
  int thinkMilliseconds = 200;
  // The session signal, once a minute in the game, comes this often here.
  double signalSeconds = 10;
  // Connections come from 127.0.0.2 ... 127.0.0.(1 + N); 0: from the system's choice.
  int sourceAddresses = 16;
  std::chrono::milliseconds timeout{10000};
};

enum class Kind { Login, UserInfo, Signal, Progress, RecordLoad, RecordSave, Verify, Count };
inline constexpr std::array<const char*, static_cast<std::size_t>(Kind::Count)> kKindNames = {
    "login", "userInfo", "signal", "progress save", "record load", "record save", "final check"};

// What one child saw: latencies of answered requests and every kind of trouble.
struct Tally {
  static constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Count);
  std::array<std::vector<std::uint32_t>, kKinds> micros; // per kind, answered requests
  // Every answered request of the timed run begun once all logins were due.
  std::vector<std::uint32_t> steadyMicros;
  // Answered requests of the timed run by the second they were answered in.
  std::vector<std::uint32_t> perSecond;
  std::array<std::int64_t, kKinds> errors{};
  std::int64_t failovers = 0;     // attempts at an instance that did not answer, sent on elsewhere
  std::int64_t busyRetries = 0;   // HTTP 503 answers to a save, sent again
  std::int64_t inDoubt = 0;       // attempts sent whole that got no answer
  std::int64_t staleResolved = 0; // a save sent again after an unanswered try had stored it
  std::vector<std::string> errorSamples;
  void Error(Kind kind, std::string what);
};

// The child's saves as the server acknowledged them, and how the final check went.
struct ChildOutcome {
  std::string login;
  bool loggedIn = false;
  std::int64_t ackedRevision = 0;
  nlohmann::json ackedRecord; // null until the first acknowledged save (or a stored record)
  int ackedProgress = 0;
  int inDoubtProgress = 0;
  int lastGrade = 0, lastStage = 0;
  // No progress save after the last acknowledged one may have been stored.
  bool lastProgressCertain = true;
  bool checked = false;
  bool lost = false;
  std::string lostWhy;
};

class SimulatedChild {
public:
  SimulatedChild(const LoadSettings& settings, int index, std::string login, std::string password);

  // Plays from its place in the login ramp after start until end.
  void Play(Clock::time_point start, Clock::time_point end);
  // Loads the record once more and compares it with the last acknowledged save.
  void Check();

  Tally tally;
  ChildOutcome outcome;

private:
  // Posts with failover over the instances; the answer's JSON, or nothing after counting the
  // error. The latency counted runs from the first attempt to the answer.
  std::optional<nlohmann::json> Call(Kind kind, const char* path, const std::string& form, int* inDoubtAttempts = nullptr);
  bool Login();
  void Signal();
  void QuizRound();
  void MakeFurniture();
  void LookAtRecord();
  bool SaveRecord(const nlohmann::json& record);
  std::string Session() const;
  void Think(Clock::time_point end);

  const LoadSettings& _settings;
  int _index;
  std::string _password;
  std::vector<std::unique_ptr<LoadLink>> _links;
  std::vector<Clock::time_point> _downUntil;
  std::vector<int> _failures; // failed attempts in a row, per instance
  std::size_t _next = 0;
  Clock::time_point _start{};
  Clock::time_point _steadyFrom = Clock::time_point::max();
  std::mt19937 _random;
  std::string _uuid, _userNo;
  nlohmann::json _record;                  // what the child has now
  std::optional<nlohmann::json> _inDoubt;  // a save whose outcome is not known
};

} // namespace MbLoad
