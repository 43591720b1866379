/*
 * Answers the game's form posts by turning a path into a call on the school database and the
 * result into JSON text. GameApi::Handle parses the body, checks the game number, then picks a
 * branch by path, which checks its fields before it touches the database. Problems the child can
 * be told about come back as an answer with a negative code and a text; a database that stays busy
 * or does not answer makes Handle throw SaveBusyError instead. A login passes through the throttle
 * first, and its outcome is reported back to it.
 */
#include "server/game_api.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

#include "server/form.h"
#include "server/school_db.h"

namespace MbServer {

namespace {

using nlohmann::json;

std::string Answer(int code, const char* error) { return json{{"code", code}, {"error", error}}.dump(); }

std::string Failure(const char* error) { return Answer(-1, error); }

// The pointer leads into the form, so it is good only while the form lives. Null means the field
// was not sent, which the callers keep apart from a field sent empty.
const std::string* Field(const Form& form, std::string_view name) {
  auto it = form.find(name);
  return it == form.end() ? nullptr : &it->second;
}

std::optional<int> Integer(const std::string& text) {
  int value = 0;
  // Nine digits reach at most 999999999, which fits an int. A minus sign is accepted and uses up
  // one of the nine places, so callers check the range themselves.
  if (text.empty() || text.size() > 9) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over after the number, as in "12a", makes the whole field invalid.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A login id as it may appear in the log: bounded (cut between characters, so the log stays
// valid UTF-8), with no control characters that could forge log lines.
std::string Printable(const std::string& text) {
  // A long id of three-byte Korean letters is cut at 63 bytes, not 64: byte 64 is the second byte
  // of the letter that starts at 63, so the loop below steps back once.
  size_t end = std::min<size_t>(text.size(), 64);
  if (end < text.size()) {
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string out = text.substr(0, end);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

} // namespace

std::string GameApi::RecordAnswerJson(const RecordAnswer& answer) {
  switch (answer.status) {
  case RecordStatus::NoSession: return Failure(ErrorText::kNoSession);
  case RecordStatus::Guest: return Failure(ErrorText::kGuestRecord);
  case RecordStatus::Ok:
  case RecordStatus::Stale: break;
  }
  // The record stays null when answer.record is empty, while the revision is sent either way,
  // since the game must name one in its next save.
  json data = {{"revision", answer.revision}, {"record", nullptr}};
  // Parsed so that the record is nested in the answer as JSON instead of as a quoted string; text
  // that does not parse throws, and Handle's last catch turns that into an internal error.
  if (!answer.record.empty()) data["record"] = json::parse(answer.record);
  if (answer.status == RecordStatus::Stale) {
    // The game re-applies its own changes to this record and saves again.
    return json{{"code", -1}, {"error", ErrorText::kStaleRecord}, {"stale", true}, {"data", std::move(data)}}.dump();
  }
  return json{{"code", 1}, {"error", ""}, {"data", std::move(data)}}.dump();
}

std::string GameApi::Ranking(const std::string& userNo, const std::string& uuid) const {
  // Starts as a refusing value, so rows are sent only after ClassRanking has set another status.
  RecordStatus status = RecordStatus::NoSession;
  std::vector<RankingRow> rows = _db.ClassRanking(userNo, uuid, &status);
  if (status == RecordStatus::NoSession) return Failure(ErrorText::kNoSession);
  if (status == RecordStatus::Guest) return Failure(ErrorText::kGuestRecord);
  json list = json::array();
  for (const RankingRow& r : rows) list.push_back({{"place", r.place}, {"name", r.name}, {"score", r.score}, {"me", r.isMe}});
  return json{{"code", 1}, {"error", ""}, {"data", {{"rows", std::move(list)}}}}.dump();
}

GameApi::GameApi(SchoolDb& db, Log log, LoginThrottleOptions throttle)
    : _db(db), _log(std::move(log)),
      _throttle(std::make_unique<LoginThrottle>(db, "game", throttle)) {}

std::string GameApi::InternalError() { return Failure(ErrorText::kInternal); }

// Carries "status" where the other answers have "code", since it goes out as the body of an HTTP
// 503.
std::string GameApi::Busy() { return json{{"status", 503}, {"error", ErrorText::kBusy}}.dump(); }

void GameApi::Write(const std::string& line) const {
  if (_log) _log(line);
}

std::string GameApi::Handle(std::string_view path, std::string_view body, const std::string& peer) const {
  std::optional<Form> parsed = ParseForm(body);
  if (!parsed) {
    Write(std::string(path) + ": unreadable form");
    return Failure(ErrorText::kMalformed);
  }
  const Form& form = *parsed;
  const std::string* gameNo = Field(form, "gameNo");
  if (!gameNo) return Failure(ErrorText::kMissingField);
  // Compared as text, so "013" is refused although it would read as the same number.
  if (*gameNo != std::to_string(kGameNo)) {
    Write(std::string(path) + ": wrong gameNo");
    return Failure(ErrorText::kWrongGame);
  }

  try {
    if (path == "game/login") {
      const std::string* id = Field(form, "loginId");
      const std::string* pw = Field(form, "loginPw");
      if (!id || !pw) return Failure(ErrorText::kMissingField);
      if (id->empty() || pw->empty()) return Failure(ErrorText::kEmptyLogin);
      // Asked before the password is checked: during the wait even the right password is turned
      // away, and the attempt is not reported to the throttle as another failure.
      if (std::int64_t wait = _throttle->WaitBefore(*id, peer); wait > 0) {
        Write("login of \"" + Printable(*id) + "\" held back for " + std::to_string(wait) + " s after repeated failures");
        return Failure(ErrorText::kTooManyTries);
      }
      std::optional<std::string> uuid = _db.Login(*id, *pw);
      if (!uuid) {
        _throttle->Failed(*id, peer);
        Write("login refused for \"" + Printable(*id) + "\"");
        return Failure(ErrorText::kBadLogin);
      }
      _throttle->Succeeded(*id);
      Write("login of \"" + Printable(*id) + "\"");
      return json{{"code", 1}, {"error", ""}, {"data", {{"uuid", *uuid}}}}.dump();
    }

    if (path == "game/userInfo") {
      const std::string* uuid = Field(form, "uuid");
      if (!uuid) return Failure(ErrorText::kMissingField);
      std::optional<SessionInfo> info = _db.UserInfo(*uuid);
      if (!info) return Failure(ErrorText::kNoSession);
      json answer = {{"code", 1},
                     {"error", ""},
                     {"data", {{"userNo", info->userNo}, {"uuid", info->uuid}, {"isGuest", info->isGuest}}},
                     {"startTime", nullptr},
                     {"endTime", nullptr},
                     {"lastGrade", info->lastGrade},
                     {"lastStage", info->lastStage},
                     {"lastLevel", info->lastLevel}};
      if (info->closingStart && info->closingEnd) {
        answer["startTime"] = *info->closingStart;
        answer["endTime"] = *info->closingEnd;
      }
      return answer.dump();
    }

    if (path == "game/prog/save") {
      const std::string* userNo = Field(form, "userNo");
      const std::string* grade = Field(form, "grade");
      const std::string* stage = Field(form, "stageNum");
      const std::string* level = Field(form, "level");
      if (!userNo || !grade || !stage || !level) return Failure(ErrorText::kMissingField);
      std::optional<int> g = Integer(*grade), s = Integer(*stage), l = Integer(*level);
      // The game plays grades 3-6 with six stages each; levels are not used yet and are 0.
      if (!g || !s || !l || *g < 1 || *g > 6 || *s < 1 || *s > 6 || *l < 0 || *l > 99) {
        return Failure(ErrorText::kBadNumber);
      }
      switch (_db.SaveProgress(*userNo, *g, *s, *l)) {
      case SaveStatus::Saved: return Answer(1, "");
      case SaveStatus::Guest: return Failure(ErrorText::kGuestSave);
      case SaveStatus::NoSession: return Failure(ErrorText::kNoSession);
      }
      return Failure(ErrorText::kInternal);
    }

    // These three share the check for userNo and uuid; ranking and load are answered first, and
    // what follows them reads the extra fields of a save.
    if (path == "game/record/load" || path == "game/record/save" || path == "game/ranking") {
      const std::string* userNo = Field(form, "userNo");
      const std::string* uuid = Field(form, "uuid");
      if (!userNo || !uuid) return Failure(ErrorText::kMissingField);
      if (path == "game/ranking") return Ranking(*userNo, *uuid);
      if (path == "game/record/load") return RecordAnswerJson(_db.LoadRecord(*userNo, *uuid));
      const std::string* revision = Field(form, "revision");
      const std::string* text = Field(form, "record");
      if (!revision || !text) return Failure(ErrorText::kMissingField);
      std::optional<int> base = Integer(*revision);
      if (!base || *base < 0) return Failure(ErrorText::kBadRecord);
      std::string why;
      std::optional<ChildRecord> record = ParseChildRecord(*text, &why);
      if (!record) {
        Write("game/record/save: refused, " + why);
        return Failure(ErrorText::kBadRecord);
      }
      return RecordAnswerJson(_db.SaveRecord(*userNo, *uuid, *base, *record));
    }

    if (path == "game/over") {
      const std::string* userNo = Field(form, "userNo");
      const std::string* uuid = Field(form, "uuid");
      if (!userNo || !uuid) return Failure(ErrorText::kMissingField);
      if (!_db.RecordPlay(*userNo, *uuid)) return Failure(ErrorText::kNoSession);
      return Answer(1, "");
    }
  } catch (const SaveBusyError&) {
    Write(std::string(path) + ": the database stayed busy; the game is asked to send it again");
    // Rethrown as it is, so that it becomes an HTTP 503 and not an answer with a code, which the
    // game would not send again.
    throw;
  } catch (const DbError& e) {
    // A database that does not answer (restarting, failing over) is no fault of the child's:
    // the game sends the request again, perhaps to another instance, instead of ending.
    if (!e.IsUnavailable()) {
      Write(std::string(path) + ": " + e.what());
      return Answer(path == "game/login" ? -2 : -1, ErrorText::kInternal);
    }
    Write(std::string(path) + ": " + e.what() + "; the game is asked to send it again");
    // Changes the type so that the server sees one kind of exception for "send it again". A throw
    // from a handler is not caught by its sibling handlers, so it leaves Handle.
    throw SaveBusyError(e.what(), DbError::Kind::Unavailable);
  } catch (const std::exception& e) {
    Write(std::string(path) + ": " + e.what());
    // Only a login can end the game gracefully with a fatal code; elsewhere the popup on -1
    // does the same.
    return Answer(path == "game/login" ? -2 : -1, ErrorText::kInternal);
  }
  // A readable form with the right gameNo but an unknown path ends here.
  return Failure(ErrorText::kMalformed);
}

} // namespace MbServer
