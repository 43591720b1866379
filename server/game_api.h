#pragma once
// The game's four requests under "/api/", and the optional ones that keep the child's record
// and the class ranking ("game/record/load", "game/record/save", "game/ranking"): reads a form
// body, answers with the JSON the game acts on. Every answer to a readable request is HTTP 200 with a `code`, because the game
// retries any HTTP error status up to 60 times at once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/login_throttle.h"

namespace MbServer {

class SchoolDb;
struct RecordAnswer;

// Korean texts shown to the child.
namespace ErrorText {
inline constexpr const char* kMalformed = "요청을 알아볼 수 없어요. 게임을 다시 시작해 주세요.";
inline constexpr const char* kMissingField = "요청에 필요한 정보가 빠져 있어요. 게임을 다시 시작해 주세요.";
inline constexpr const char* kWrongGame = "이 게임은 이 서버에 등록되어 있지 않아요.";
inline constexpr const char* kEmptyLogin = "아이디와 비밀번호를 입력해 주세요.";
inline constexpr const char* kBadLogin = "아이디 또는 비밀번호가 맞지 않아요.";
inline constexpr const char* kNoSession = "접속이 끊어졌어요. 다시 로그인해 주세요.";
inline constexpr const char* kGuestSave = "손님으로 놀 때는 기록이 저장되지 않아요.";
inline constexpr const char* kBadNumber = "학년이나 단계 값이 올바르지 않아요.";
inline constexpr const char* kInternal = "서버에 문제가 생겼어요. 선생님께 알려 주세요.";
inline constexpr const char* kTooManyTries = "로그인을 여러 번 잘못했어요. 잠시 후에 다시 해 보세요.";
inline constexpr const char* kBusy = "서버가 바빠요. 잠시 후에 다시 보낼게요.";
inline constexpr const char* kBadRecord = "저장할 기록이 올바르지 않아요. 기록은 바뀌지 않았어요.";
inline constexpr const char* kStaleRecord = "다른 기기에서 먼저 저장한 기록이 있어요. 그 기록에 맞춰 다시 저장할게요.";
inline constexpr const char* kGuestRecord = "손님으로 놀 때는 기록이 이 기기에만 남아요.";
} // namespace ErrorText

inline constexpr int kGameNo = 13;

class GameApi {
public:
  using Log = std::function<void(std::string_view)>;
  GameApi(SchoolDb& db, Log log, LoginThrottleOptions throttle = {});

  // path is what follows "/api/", e.g. "game/login"; peer is the client's address (for the
  // slow-down of failed logins); returns the JSON answer text. A save that could not be stored
  // in time, and any request while the database does not answer, throws SaveBusyError, which
  // the server answers with HTTP 503.
  std::string Handle(std::string_view path, std::string_view body, const std::string& peer = {}) const;
  // The answer when the server itself failed.
  static std::string InternalError();
  // The body of the HTTP 503 answer to a save that could not be stored in time.
  static std::string Busy();

private:
  void Write(const std::string& line) const;
  static std::string RecordAnswerJson(const RecordAnswer& answer);
  std::string Ranking(const std::string& userNo, const std::string& uuid) const;

  SchoolDb& _db;
  Log _log;
  std::unique_ptr<LoginThrottle> _throttle;
};

} // namespace MbServer
