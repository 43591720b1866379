/*
 * Drives one simulated child's session and keeps a ledger of what the server has acknowledged.
 * Play logs in, then alternates actions and pauses until its end time; each request goes through
 * Call, which picks an instance, retries and books latency or errors in tally. SaveRecord and
 * LookAtRecord compare the server's revision and record with outcome.ackedRevision and
 * outcome.ackedRecord, while _inDoubt holds a save that may or may not have landed. Check belongs
 * after Play and judges the final stored record against that same ledger. The calls block and
 * sleep, so children that are to play at the same time need a thread each.
 */
#include "bench/school_load/simulated_child.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace MbLoad {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxErrorSamples = 4;
// A record stays small, as a real child's does after a few weeks of play.
constexpr std::size_t kMaxPieces = 30;
constexpr std::array<const char*, 6> kFurniture = {"Chair", "Desk", "Bed", "Shelf", "Lamp", "Sofa"};
// An instance that did not answer is left alone for 3 s before it is tried again, twice as long
// after each further failure, at most 30 s, as a load balancer's health check would.
constexpr std::chrono::seconds kFirstDown{3};
constexpr std::chrono::seconds kLongestDown{30};

// The object test comes first because json::value throws on anything that is not an object. An
// answer without a code counts as refused.
bool Ok(const json& answer) { return answer.is_object() && answer.value("code", 0) == 1; }

json FreshRecord() {
  return json{{"blocks", {20, 50, 15, 15}},
              {"pieces", json::array()},
              {"placed", json::array()},
              {"score", 0},
              {"stars", json::object()}};
}

// Takes an id sent either as a JSON string or as an integer, so 42 and "42" both give the text 42.
// Any other type gives an empty string.
std::string Text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return {};
}

} // namespace

// Each error is counted, but only the first four texts are kept, so a run full of failures does
// not fill memory with messages.
void Tally::Error(Kind kind, std::string what) {
  ++errors[static_cast<std::size_t>(kind)];
  if (errorSamples.size() < kMaxErrorSamples) errorSamples.push_back(std::string(kKindNames[static_cast<std::size_t>(kind)]) + ": " + what);
}

// The seed depends only on the index, so a child draws the same random sequence in every run:
// index 0 seeds with 17, index 1 with 7936. The settings are held by reference and must outlive
// the child. They must name at least one port, because the starting instance is taken modulo the
// number of links.
SimulatedChild::SimulatedChild(const LoadSettings& settings, int index, std::string login, std::string password)
    : _settings(settings), _index(index), _password(std::move(password)), _random(static_cast<unsigned>(index) * 7919u + 17u),
      _record(FreshRecord()) {
  outcome.login = std::move(login);
  std::string source;
  if (settings.sourceAddresses > 0) source = "127.0.0." + std::to_string(2 + index % settings.sourceAddresses);
  for (int port : settings.ports) _links.push_back(std::make_unique<LoadLink>(settings.host, port, source, settings.timeout));
  _downUntil.assign(_links.size(), Clock::time_point{});
  _failures.assign(_links.size(), 0);
  // Children start at different instances, so the first requests are spread as well.
  _next = static_cast<std::size_t>(index) % _links.size();
}

// Tries instances until one gives a final answer or three timeouts have passed since the first
// attempt. The limit is checked only between attempts, so the last one may run past it. The same
// form is sent each time, so a request in doubt can reach the server twice; inDoubtAttempts tells
// the caller how often that may have happened.
std::optional<json> SimulatedChild::Call(Kind kind, const char* path, const std::string& form, int* inDoubtAttempts) {
  const auto first = Clock::now();
  const auto giveUp = first + 3 * _settings.timeout;
  const std::size_t n = _links.size();
  std::string lastWhy;
  std::size_t unanswered = 0;
  while (Clock::now() < giveUp) {
    // Starts from the next instance in turn and takes the first whose down time is over. If all
    // are down the turn's own instance is tried anyway, so a child never waits out a full down
    // time without asking.
    std::size_t pick = _next % n;
    const auto now = Clock::now();
    for (std::size_t k = 0; k < n; ++k) {
      if (now >= _downUntil[(_next + k) % n]) {
        pick = (_next + k) % n;
        break;
      }
    }
    // May equal n; the modulo on the next use wraps it around.
    _next = pick + 1;
    PostResult r = _links[pick]->Post(path, form);
    if (r.outcome != PostResult::Outcome::Answered) {
      ++tally.failovers;
      if (r.outcome == PostResult::Outcome::InDoubt) {
        ++tally.inDoubt;
        if (inDoubtAttempts) ++*inDoubtAttempts;
      }
      // The failures before this one set the wait: 3, 6, 12, 24 and then 30 s, as 48 is cut to the
      // limit. Capping the shift at 4 keeps the factor from overflowing after many failures.
      const auto down = std::min<std::chrono::seconds>(kFirstDown * (1 << std::min(_failures[pick], 4)), kLongestDown);
      ++_failures[pick];
      _downUntil[pick] = Clock::now() + down;
      lastWhy = "port " + std::to_string(_links[pick]->Port()) + ": " + r.why;
      // Every instance has failed once in a row: give them a moment before the next round.
      if (++unanswered % n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    // Any HTTP answer, even a 503 or an error status, shows the instance is up and ends its row of
    // failures.
    _failures[pick] = 0;
    if (r.status == 503) {
      // The database was busy and nothing was stored; the game sends such a save again.
      ++tally.busyRetries;
      std::this_thread::sleep_for(std::chrono::milliseconds(100 + _random() % 200));
      continue;
    }
    // Other statuses are final: they are counted as an error and not tried on another instance.
    if (r.status != 200) {
      tally.Error(kind, std::string(path) + " answered HTTP " + std::to_string(r.status));
      return std::nullopt;
    }
    // Passing false turns parse exceptions off; bad text comes back as a discarded value, tested
    // next.
    json answer = json::parse(r.body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
      tally.Error(kind, std::string(path) + " answered no JSON object");
      return std::nullopt;
    }
    // Measured from the first attempt, so failed tries, sleeps and busy retries are all part of
    // the latency. The cap keeps a very long wait from wrapping in 32 bits.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - first).count();
    const auto value = static_cast<std::uint32_t>(std::min<std::int64_t>(micros, UINT32_MAX));
    tally.micros[static_cast<std::size_t>(kind)].push_back(value);
    // The final check comes after the timed run, so it stays out of the steady latencies and the
    // throughput per second.
    if (kind != Kind::Verify) {
      if (first >= _steadyFrom) tally.steadyMicros.push_back(value);
      const auto second = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - _start).count();
      if (second >= 0 && static_cast<std::size_t>(second) < tally.perSecond.size()) ++tally.perSecond[static_cast<std::size_t>(second)];
    }
    return answer;
  }
  tally.Error(kind, std::string(path) + ": no instance answered (" + lastWhy + ")");
  return std::nullopt;
}

std::string SimulatedChild::Session() const { return "gameNo=13&userNo=" + FormEscape(_userNo) + "&uuid=" + FormEscape(_uuid); }

// The three requests depend on each other: the first gives the uuid, the second uses it to get the
// userNo, and Session needs both for the third. Any failure leaves loggedIn false, which makes
// Check skip this child.
bool SimulatedChild::Login() {
  auto login = Call(Kind::Login, "game/login", "gameNo=13&loginId=" + FormEscape(outcome.login) + "&loginPw=" + FormEscape(_password));
  if (!login) return false;
  if (!Ok(*login) || !login->contains("data") || !(*login)["data"].contains("uuid")) {
    tally.Error(Kind::Login, "refused: " + login->dump().substr(0, 200));
    return false;
  }
  _uuid = Text((*login)["data"]["uuid"]);
  auto info = Call(Kind::UserInfo, "game/userInfo", "gameNo=13&uuid=" + FormEscape(_uuid));
  if (!info) return false;
  if (!Ok(*info) || !info->contains("data") || !(*info)["data"].contains("userNo")) {
    tally.Error(Kind::UserInfo, "refused: " + info->dump().substr(0, 200));
    return false;
  }
  _userNo = Text((*info)["data"]["userNo"]);
  auto stored = Call(Kind::RecordLoad, "game/record/load", Session());
  if (!stored) return false;
  if (!Ok(*stored)) {
    tally.Error(Kind::RecordLoad, "refused: " + stored->dump().substr(0, 200));
    return false;
  }
  // A database kept from an earlier run carries on from what is stored there.
  const json& data = (*stored)["data"];
  outcome.ackedRevision = data.value("revision", std::int64_t{0});
  // Without a stored record the fresh one from the constructor stays in use and ackedRecord stays
  // null.
  if (data.contains("record") && data["record"].is_object()) {
    outcome.ackedRecord = data["record"];
    _record = data["record"];
  }
  outcome.loggedIn = true;
  return true;
}

void SimulatedChild::Signal() {
  auto answer = Call(Kind::Signal, "game/over", Session());
  if (answer && !Ok(*answer)) tally.Error(Kind::Signal, "refused: " + answer->dump().substr(0, 200));
}

void SimulatedChild::QuizRound() {
  const int grade = 3 + static_cast<int>(_random() % 4);
  const int stage = 1 + static_cast<int>(_random() % 6);
  int doubts = 0;
  auto saved = Call(Kind::Progress, "game/prog/save",
                    "userNo=" + FormEscape(_userNo) + "&gameNo=13&grade=" + std::to_string(grade) +
                        "&stageNum=" + std::to_string(stage) + "&level=0",
                    &doubts);
  // Added even when a later attempt was answered, since each unanswered try may have stored a
  // progress entry of its own.
  outcome.inDoubtProgress += doubts;
  if (saved && Ok(*saved)) {
    ++outcome.ackedProgress;
    outcome.lastGrade = grade;
    outcome.lastStage = stage;
    outcome.lastProgressCertain = true;
  } else {
    if (saved) tally.Error(Kind::Progress, "refused: " + saved->dump().substr(0, 200));
    // A failure with no attempt in doubt leaves the last acknowledged grade and stage standing, so
    // certainty is lost only when an unanswered try may have replaced them.
    if (doubts > 0) outcome.lastProgressCertain = false;
  }

  // The result window's rewards: score, a few blocks of each kind, the stage's stars.
  const int right = static_cast<int>(_random() % 26);
  _record["score"] = std::min<std::int64_t>(_record["score"].get<std::int64_t>() + 20 * right, 100'000'000);
  for (auto& count : _record["blocks"]) count = std::min(count.get<int>() + static_cast<int>(_random() % 6), 9999);
  // Indexing creates the grade and stage entries when they are missing. Only the first of the five
  // levels is played, and it keeps its best result: 2 stars followed by a roll of 1 stays 2.
  json& levels = _record["stars"]["grade" + std::to_string(grade)]["stage" + std::to_string(stage)];
  if (!levels.is_array()) levels = json::array({0, 0, 0, 0, 0});
  levels[0] = std::max(levels[0].get<int>(), 1 + static_cast<int>(_random() % 3));
  SaveRecord(_record);
}

void SimulatedChild::MakeFurniture() {
  json& pieces = _record["pieces"];
  json& placed = _record["placed"];
  json& blocks = _record["blocks"];
  const int kind = static_cast<int>(_random() % 4);
  // A piece costs 3 blocks of one random kind. Its number is the list size before it is added, so
  // names stay distinct, such as Chair_0 and then Desk_1.
  if (pieces.size() < kMaxPieces && blocks[kind].get<int>() >= 3) {
    blocks[kind] = blocks[kind].get<int>() - 3;
    pieces.push_back(std::string(kFurniture[_random() % kFurniture.size()]) + "_" + std::to_string(pieces.size()));
  }
  if (pieces.empty()) return;
  // Place the newest unplaced piece, or move one that stands already.
  json spot = {{"x", static_cast<int>(_random() % 12)}, {"z", static_cast<int>(_random() % 12)}, {"facing", static_cast<int>(_random() % 4)}};
  // Pieces are placed in list order, so the size of placed is the index of the next one to place:
  // with 3 pieces and 2 placed, pieces[2] goes down.
  if (placed.size() < pieces.size()) {
    spot["name"] = pieces[placed.size()];
    placed.push_back(std::move(spot));
  } else {
    json& piece = placed[_random() % placed.size()];
    for (const char* key : {"x", "z", "facing"}) piece[key] = spot[key];
  }
  SaveRecord(_record);
}

// Saves on top of the last acknowledged revision. On revision 7 a plain success returns 8. If an
// unanswered try had already stored the record, the repeat on 7 is stale, and finding the same
// record stored counts as success. Otherwise the stored revision becomes the new base, for at most
// three rounds.
bool SimulatedChild::SaveRecord(const json& record) {
  const std::string text = record.dump();
  std::int64_t base = outcome.ackedRevision;
  for (int round = 0; round < 3; ++round) {
    int doubts = 0;
    auto answer = Call(Kind::RecordSave, "game/record/save",
                       Session() + "&revision=" + std::to_string(base) + "&record=" + FormEscape(text), &doubts);
    if (!answer) {
      // Without a doubtful attempt nothing new can have been stored, so an older save in doubt is
      // kept.
      if (doubts > 0) _inDoubt = record;
      return false;
    }
    const json data = answer->value("data", json::object());
    // The default of -1 matches no revision the child expects, so an answer without one shows up
    // as an error.
    const std::int64_t revision = data.value("revision", std::int64_t{-1});
    if (Ok(*answer)) {
      if (revision != base + 1) tally.Error(Kind::RecordSave, "saved on revision " + std::to_string(base) + " as " + std::to_string(revision));
      outcome.ackedRevision = revision;
      outcome.ackedRecord = record;
      _inDoubt.reset();
      return true;
    }
    if (!answer->value("stale", false)) {
      tally.Error(Kind::RecordSave, "refused: " + answer->dump().substr(0, 200));
      return false;
    }
    const json stored = data.value("record", json());
    if (stored == record) {
      // An attempt that got no answer had stored it after all.
      ++tally.staleResolved;
      outcome.ackedRevision = revision;
      outcome.ackedRecord = record;
      _inDoubt.reset();
      return true;
    }
    if (!(_inDoubt && stored == *_inDoubt)) {
      // This child is its record's only writer: anything else stored there is a fault.
      tally.Error(Kind::RecordSave, "stale on revision " + std::to_string(base) + " against a stored revision " +
                                        std::to_string(revision) + " this child never sent");
    }
    // As the game does: take the stored revision and save this record on top of it.
    outcome.ackedRevision = revision;
    outcome.ackedRecord = stored;
    _inDoubt.reset();
    base = revision;
  }
  // The changes are still in _record, so the next save carries them.
  return false;
}

// Reads are checked against the ledger, so an instance that serves an older record is noticed
// during play. A mismatch is only counted; the ledger stays as it was.
void SimulatedChild::LookAtRecord() {
  auto answer = Call(Kind::RecordLoad, "game/record/load", Session());
  if (!answer) return;
  if (!Ok(*answer)) {
    tally.Error(Kind::RecordLoad, "refused: " + answer->dump().substr(0, 200));
    return;
  }
  const json data = answer->value("data", json::object());
  const std::int64_t revision = data.value("revision", std::int64_t{-1});
  const json stored = data.value("record", json());
  if (revision == outcome.ackedRevision && stored == outcome.ackedRecord) return;
  if (_inDoubt && revision == outcome.ackedRevision + 1 && stored == *_inDoubt) {
    // The save in doubt was stored: it is acknowledged now.
    outcome.ackedRevision = revision;
    outcome.ackedRecord = stored;
    _inDoubt.reset();
    return;
  }
  tally.Error(Kind::RecordLoad, "read revision " + std::to_string(revision) + " after the acknowledged revision " +
                                    std::to_string(outcome.ackedRevision));
}

void SimulatedChild::Think(Clock::time_point end) {
  // For a mean of 200 ms this draws 0 to 400 ms, both included. The sleep is cut at end so that
  // the run closes on time.
  const auto pause = std::chrono::milliseconds(_random() % (2 * static_cast<unsigned>(_settings.thinkMilliseconds) + 1));
  std::this_thread::sleep_until(std::min(Clock::now() + pause, end));
}

void SimulatedChild::Play(Clock::time_point start, Clock::time_point end) {
  // With a ramp of 20 s and 500 children, child 250 starts 10 s after start.
  const auto offset = std::chrono::duration<double>(_settings.rampSeconds * _index / std::max(1, _settings.children));
  std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(offset));
  // The start time, the per-second slots and the steady limit must be set before Login, because
  // Call reads them for every answer. A 60 s run gets 61 slots; answers after the last slot are
  // not counted there.
  _start = start;
  tally.perSecond.assign(static_cast<std::size_t>(std::ceil(_settings.seconds)) + 1, 0);
  _steadyFrom = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(_settings.rampSeconds + 1));
  if (!Login()) return;
  // The game's first signal goes out as soon as the session starts.
  Signal();
  const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(_settings.signalSeconds));
  auto nextSignal = Clock::now() + every;
  for (int round = 0;; ++round) {
    Think(end);
    if (Clock::now() >= end) break;
    if (Clock::now() >= nextSignal) {
      Signal();
      // Stepping from the planned time, not from now, keeps one late signal from delaying the
      // later ones. The signal uses up this round, so the action due in it is left out.
      nextSignal += every;
      continue;
    }
    switch (round % 3) {
    case 0: QuizRound(); break;
    case 1: MakeFurniture(); break;
    default: LookAtRecord(); break;
    }
  }
}

void SimulatedChild::Check() {
  if (!outcome.loggedIn) return;
  auto answer = Call(Kind::Verify, "game/record/load", Session());
  if (!answer || !Ok(*answer)) {
    // A child with no acknowledged revision has nothing that could be lost.
    outcome.lost = outcome.ackedRevision > 0;
    outcome.lostWhy = "the record could not be read back";
    return;
  }
  outcome.checked = true;
  const json data = answer->value("data", json::object());
  const std::int64_t revision = data.value("revision", std::int64_t{-1});
  const json stored = data.value("record", json());
  if (revision == outcome.ackedRevision && stored == outcome.ackedRecord) return;
  // A save still in doubt at the end may have been stored on top of the acknowledged one.
  if (_inDoubt && revision == outcome.ackedRevision + 1 && stored == *_inDoubt) return;
  outcome.lost = true;
  outcome.lostWhy = "stored revision " + std::to_string(revision) + ", acknowledged revision " + std::to_string(outcome.ackedRevision) +
                    (revision == outcome.ackedRevision ? " with other content" : "");
}

} // namespace MbLoad
