/*
 * Exchanges form posts and JSON answers with the school server and keeps the resulting session in
 * static fields. Start hands a post to GameConnect, a routine of the single instance; a failed
 * transfer goes on in StartGameConnect until an answer arrives or the tries run out, and then the
 * exchange's action or error action runs. A session opens with AndroidLogin, whose answer gives
 * uuid, and then Login, whose answer gives userNo and starts the minute loop. LogOut raises
 * s_session, so login and user-info callbacks that captured the older number do nothing. Progress
 * saves that failed wait in the stored settings until another request succeeds.
 */
#include "game/server/network_manager.h"

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/json_nesting.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"
#include "game/server/log_in_panel.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/popup_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(NetworkManager, "Kavo.Mossbrick.NetworkManager");

std::string NetworkManager::serverUrl;
std::string NetworkManager::gameUrl = "/api/";
std::string NetworkManager::userNo;
std::string NetworkManager::uuid;
bool NetworkManager::isLogin = false;
// Set while a login runs and left set after it succeeds, so AndroidLogin ignores further presses
// until LogOut clears it. isLogin is separate and turns true when OnUserInfoAnswer accepts the
// session.
bool NetworkManager::isLoginning = false;
bool NetworkManager::isGuestLogin = false;
KDateTime NetworkManager::shutDownStartDateTime{};
KDateTime NetworkManager::shutDownEndDateTime{};
std::string NetworkManager::s_guestLoginId;
std::string NetworkManager::s_guestLoginPw;
std::function<KDateTime()> NetworkManager::s_clock;
float NetworkManager::s_requestTimeout = 0;
// Two one-time latches: s_quitSent stops a second quit signal, and s_closingUnshown keeps Update
// from logging the same error on every frame.
bool NetworkManager::s_quitSent = false;
bool NetworkManager::s_closingUnshown = false;

namespace {

using Json = nlohmann::json;

// Decides by a word search in the error text. The result only adds a hint to the log line in
// GameConnect; the retries run the same way whatever it returns.
bool IsCertificateFailure(const std::string& error) {
  // libcurl names every failed check of the peer's certificate ("certificate has expired", "no
  // alternative certificate subject name matches", "unable to get local issuer certificate").
  return error.find("certificate") != std::string::npos;
}

// An answer handler that meets something it cannot use stops there; what it stored stays.
struct AnswerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The game's answers nest three levels at most; a deeper one is not this server's, and walking
// it (copying, writing it out) would recurse once per level.
constexpr int kMaxAnswerNesting = 16;
// How much of a text from the server may appear in one log line.
constexpr std::size_t kMaxLoggedBytes = 200;

// Shortens server text for the log. The dots appear only when something was left out: a 250-byte
// text keeps at most its first 200 bytes and gains "...", while one of 200 bytes or less is
// unchanged.
std::string Cut(std::string_view text) {
  const std::string_view head = Engine::Utf8Prefix(text, kMaxLoggedBytes);
  return std::string(head) + (head.size() < text.size() ? "..." : "");
}

// Parses an answer; a discarded value for one that is not JSON or nests too deeply.
Json ParseAnswer(const std::string& text) {
  // The nesting is measured on the raw text before a tree is built. Both failures return a
  // discarded value, for which is_object() and is_array() are false, so callers need a single type
  // check and no exception handling.
  if (!Engine::JsonNestingWithin(text, kMaxAnswerNesting)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

// The throwing counterpart of ParseAnswer, for handlers that cannot go on without an object. The
// path goes into the message, so the log tells which exchange failed and at which of the three
// checks.
Json ParseObject(const std::string& text, const char* path) {
  if (!Engine::JsonNestingWithin(text, kMaxAnswerNesting))
    throw AnswerError(std::string("the ") + path + " answer nests deeper than " + std::to_string(kMaxAnswerNesting) + " levels");
  auto root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) throw AnswerError(std::string("the ") + path + " answer is not JSON");
  if (!root.is_object()) throw AnswerError(std::string("the ") + path + " answer is not a JSON object");
  return root;
}

// Treats a JSON null like an absent member, so callers test for one case. The pointer leads into
// `object` and is valid only while that object lives.
const Json* Member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

int IntMember(const Json& object, const char* name, std::optional<int> missing = std::nullopt) {
  const Json* v = Member(object, name);
  if (!v) {
    // The default covers an absent or null member only. A member that is there with the wrong type
    // still throws, even when the caller gave a default.
    if (missing) return *missing;
    throw AnswerError(std::string("\"") + name + "\" is missing");
  }
  if (!v->is_number_integer()) throw AnswerError(std::string("\"") + name + "\" is not an integer");
  // Read as 64 bits before the range test, so that 3000000000, for example, is reported as out of
  // range instead of wrapping to a negative int.
  const auto n = v->get<std::int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) throw AnswerError(std::string("\"") + name + "\" is out of range");
  return static_cast<int>(n);
}

std::string TextMember(const Json& object, const char* name) {
  const Json* v = Member(object, name);
  if (!v) throw AnswerError(std::string("\"") + name + "\" is missing");
  if (!v->is_string()) throw AnswerError(std::string("\"") + name + "\" is not a text");
  return v->get<std::string>();
}

// "error" texts are shown to the child; a missing one shows nothing rather than failing.
std::string ErrorText(const Json& root) {
  const Json* v = Member(root, "error");
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Returns a reference into `root`, so the caller must keep the parsed answer in a variable for as
// long as it uses the data.
const Json& DataMember(const Json& root) {
  const Json* data = Member(root, "data");
  if (!data || !data->is_object()) throw AnswerError("\"data\" is missing or not an object");
  return *data;
}

// Takes std::exception rather than AnswerError, so errors thrown by the JSON library end up in the
// same log line as the handlers' own.
void LogAnswerFailure(const char* path, const std::exception& e) {
  Engine::Log::Warning(std::string("NetworkManager: ") + path + ": " + e.what() + "; the answer is ignored from there.");
}

}  // namespace

// gameUrl is joined once here, and the request paths are appended to it without a leading slash.
// The base must not end in a slash, or the joined URL would contain "//api/".
void NetworkManager::Configure(const std::string& baseUrl, const std::string& guestLoginId,
                               const std::string& guestLoginPw) {
  serverUrl = baseUrl;
  gameUrl = serverUrl + "/api/";
  s_guestLoginId = guestLoginId;
  s_guestLoginPw = guestLoginPw;
}

// Half an account counts as none: both the id and the password must be set before AndroidLogin
// will use them.
bool NetworkManager::HasGuestAccount() { return !s_guestLoginId.empty() && !s_guestLoginPw.empty(); }

void NetworkManager::SetClock(std::function<KDateTime()> clock) { s_clock = std::move(clock); }
KDateTime NetworkManager::Now() { return s_clock ? s_clock() : KDateTime::Now(); }

void NetworkManager::QuitApplication() { Engine::World::Quit(); }

// Puts back the same starting values the definitions above give, including "/api/" for gameUrl. A
// new static field that must not carry over into the next run needs a line here too.
void NetworkManager::Reset() {
  serverUrl.clear();
  gameUrl = "/api/";
  userNo.clear();
  uuid.clear();
  isLogin = isLoginning = isGuestLogin = false;
  shutDownStartDateTime = shutDownEndDateTime = KDateTime{};
  s_guestLoginId.clear();
  s_guestLoginPw.clear();
  s_clock = nullptr;
  s_requestTimeout = 0;
  s_quitSent = false;
  s_closingUnshown = false;
  s_postObserver = nullptr;
  s_loginId.clear();
  s_sessionListener = nullptr;
  s_offline = false;
  s_session = 0;
  s_minuteLoop = {};
  ResetInstance();
}

// --- posting ---

Engine::WebRequest NetworkManager::Send(const std::string& url, const Engine::WebForm& form) {
  // The observer runs before the request exists, so it sees retries as well as first tries, and
  // also posts that never reach the server. The form it receives includes the login fields.
  if (s_postObserver) s_postObserver(url, form);
  auto request = Engine::WebRequest::Post(url, form);
  request.SetMaxResponseBytes(kMaxAnswerBytes);
  request.SetTimeout(RequestTimeout());
  request.Send();
  return request;
}

void NetworkManager::Start(std::string path, Engine::WebForm form, std::function<void(const std::string&)> action,
                           std::function<void(const std::string&)> errorAction) {
  // Bridges the static exchanges to a member routine: the instance owns the routine, which is why
  // a post needs one to run.
  auto* self = Instance();
  if (!self) return;
  self->StartRoutine(self->GameConnect(std::move(path), std::move(form), std::move(action), std::move(errorAction)));
}

Engine::Routine NetworkManager::GameConnect(std::string path, Engine::WebForm data,
                                            std::function<void(const std::string&)> action,
                                            std::function<void(const std::string&)> errorAction) {
  // The full URL is fixed here and handed on to the retries, so a later Configure affects new
  // requests but not one that is already being retried.
  std::string url = gameUrl + path;
  Engine::WebRequest request = Send(url, data);
  const Engine::WebResult result = co_await request;
  // Only a connection error means offline. With any other result the offline state is cleared,
  // even if the transfer itself counts as failed.
  SetOffline(result == Engine::WebResult::ConnectionError);
  if (result != Engine::WebResult::Success) {
    // Said once per request, not once per retry: a refused certificate fails every retry alike.
    std::string why = "NetworkManager: " + path + " failed: " + request.Error();
    if (result == Engine::WebResult::ConnectionError && IsCertificateFailure(request.Error()))
      why += " (the school server's certificate was refused; check the serverCaFile setting)";
    Engine::Log::Warning(why + "; trying again.");
    // The 1 is the number of failures so far. StartGameConnect is entered with 1 to 60 at most,
    // which makes 60 retries and, with the try above, the 61 of kMaxTries.
    StartRoutine(StartGameConnect(std::move(url), std::move(data), std::move(action), std::move(errorAction), 1));
    co_return;
  }
  // Counted before the action runs, so an action that reads AnswersReceived() finds its own answer
  // included. The kept saves follow after the action, when the server has just proved reachable.
  ++s_answers;
  if (action) action(request.Text());
  SendKeptProgressSaves();
}

Engine::Routine NetworkManager::StartGameConnect(std::string url, Engine::WebForm form,
                                                 std::function<void(const std::string&)> action,
                                                 std::function<void(const std::string&)> errorAction, int errorCount) {
  Engine::WebRequest request = Send(url, form);
  const Engine::WebResult result = co_await request;
  SetOffline(result == Engine::WebResult::ConnectionError);
  if (result == Engine::WebResult::Success) {
    ++s_answers;
    if (action) action(request.Text());
    SendKeptProgressSaves();
    co_return;
  }
  ++errorCount;
  // Entered with 59, the count becomes 60 and one more routine starts; entered with 60, it becomes
  // 61 and the failure is reported. Each retry is a new routine started by the one that ends, with
  // no pause in between.
  if (errorCount < kMaxTries) {
    StartRoutine(StartGameConnect(std::move(url), std::move(form), std::move(action), std::move(errorAction), errorCount));
    co_return;
  }
  // Without an error action the request is dropped silently here, as happens to "game/over" and
  // "game/userInfo".
  if (errorAction) ReportFailure(request, errorAction);
}

void NetworkManager::ReportFailure(const Engine::WebRequest& request,
                                   const std::function<void(const std::string&)>& errorAction) {
  // The server's error body names a status; without one the HTTP status stands in for it.
  std::string status = std::to_string(request.ResponseCode());
  // The body of a failed request may be empty or not JSON at all, so it goes through the parser
  // that does not throw, and the HTTP status then stays in place.
  auto body = ParseAnswer(request.Text());
  if (const Json* s = body.is_object() ? Member(body, "status") : nullptr)
    status = Cut(s->is_string() ? s->get<std::string>() : s->dump());
  errorAction(status);
}

// --- the exchanges ---

void NetworkManager::AndroidLogin(bool isGuest) {
  // One login at a time: a second press while tries are running would otherwise start a parallel
  // chain of up to 61 posts. The early returns below must clear the flag again, or the buttons
  // would stay dead.
  if (isLoginning) return;
  isLoginning = true;
  std::string loginId, loginPw;
  auto* panel = Engine::World::FindObjectOfType<LogInPanel>();
  if (isGuest) {
    if (!HasGuestAccount()) {
      Engine::Log::Error("NetworkManager.AndroidLogin: no guest account is configured.");
      ShowLoginMessage(kGuestRefusedMessage);
      isLoginning = false;
      return;
    }
    loginId = s_guestLoginId;
    loginPw = s_guestLoginPw;
  } else {
    // Only an account login needs the panel, since it reads the fields; a guest login works
    // without one, and its messages are then simply not shown.
    if (!panel || !panel->idInput || !panel->passwordInput) {
      Engine::Log::Error("NetworkManager.AndroidLogin: there is no login panel with id and password fields.");
      isLoginning = false;
      return;
    }
    loginId = panel->idInput->GetText();
    loginPw = panel->passwordInput->GetText();
  }
  ShowLoginMessage(kConnectingMessage);
  Engine::WebForm form;
  form.AddField("gameNo", gameId);
  form.AddField("loginId", loginId);
  form.AddField("loginPw", loginPw);
  const int session = s_session;
  // Left empty for a guest, so the session listener is not given the shared guest account's id as
  // if it were a child's.
  std::string accountId = isGuest ? std::string() : loginId;
  // When every try has failed, the child is told so and may press the login buttons again;
  // otherwise a network outage at the wrong moment would leave them dead until a restart.
  Start(
      "game/login", std::move(form),
      [isGuest, accountId, session](const std::string& text) {
        if (session == s_session) OnLoginAnswer(text, isGuest, accountId);
      },
      [session](const std::string&) {
        // Checked before the flag is touched. If a child logs out while the old login is still
        // retrying and another child starts one, the old chain's final failure must not clear
        // isLoginning for the new login.
        if (session != s_session) return;
        isLoginning = false;
        Engine::Log::Warning("NetworkManager: the login could not reach the server; the child may try again.");
        ShowLoginMessage(kUnreachableMessage);
      });
}

void NetworkManager::ShowLoginMessage(const std::string& text) {
  if (auto* panel = Engine::World::FindObjectOfType<LogInPanel>()) panel->ErrorPopup(text);
}

void NetworkManager::OnLoginAnswer(const std::string& text, bool isGuest, const std::string& loginId) {
  // The answer ends the "연결 중…" line, whatever it says.
  if (auto* panel = Engine::World::FindObjectOfType<LogInPanel>()) panel->ClearMessage();
  try {
    const Json root = ParseObject(text, "game/login");
    const int code = IntMember(root, "code");
    if (code == 1) {
      // uuid and s_loginId are stored before the listener is called, so a listener that reads the
      // session finds it filled in. A missing uuid throws first, which leaves the panel open for
      // another try.
      uuid = TextMember(DataMember(root), "uuid");
      s_loginId = loginId;
      if (auto* panel = Engine::World::FindObjectOfType<LogInPanel>()) panel->Owner()->SetActive(false);
      if (s_sessionListener) s_sessionListener(s_loginId);
    } else if (code == -1) {
      isLoginning = false;
      // A refused guest is a set-up matter for the teacher, not a wrong password of the child's.
      const std::string shown = isGuest ? std::string(kGuestRefusedMessage) : ErrorText(root);
      if (Engine::World::FindObjectOfType<LogInPanel>()) ShowLoginMessage(shown);
      else Engine::Log::Warning("NetworkManager: the login was refused and no login panel is shown.");
    } else if (code == -2) {
      if (auto* popup = PopupManager::Instance()) popup->PopupOpen(false, ErrorText(root), QuitApplication, nullptr);
    }
  } catch (const std::exception& e) {
    // An answer that cannot be read leaves the child able to try again.
    isLoginning = false;
    ShowLoginMessage(kUnreachableMessage);
    LogAnswerFailure("game/login", e);
  }
}

// Sends the uuid that OnLoginAnswer stored, so it belongs after a successful login. It has no
// error action: when all tries fail, isLogin simply stays false.
void NetworkManager::Login() {
  if (uuid.empty()) uuid = getUUid();
  Engine::WebForm form;
  form.AddField("gameNo", gameId);
  form.AddField("uuid", uuid);
  const int session = s_session;
  Start("game/userInfo", std::move(form), [session](const std::string& text) {
    if (session == s_session) OnUserInfoAnswer(text);
  });
}

void NetworkManager::OnUserInfoAnswer(const std::string& text) {
  try {
    const Json root = ParseObject(text, "game/userInfo");
    const int code = IntMember(root, "code");
    if (code == -1) {
      if (auto* popup = PopupManager::Instance()) popup->PopupOpen(false, ErrorText(root), QuitApplication, nullptr);
      return;
    }
    if (code != 1) return;

    isLogin = true;
    const Json& data = DataMember(root);
    const Json* number = Member(data, "userNo");
    if (!number || !(number->is_string() || number->is_number_integer()))
      throw AnswerError("\"data.userNo\" is missing or neither a text nor a number");
    // The server may send the number as a text or an integer, and both end up alike: 4711 and
    // "4711" give the text 4711. dump() is used only for the integer, because on a text it would
    // add quotation marks.
    userNo = number->is_string() ? number->get<std::string>() : number->dump();
    uuid = TextMember(data, "uuid");
    // Has to come after userNo and uuid are stored, because the loop's first "game/over" goes out
    // at once and QuitGame sends nothing while userNo is empty.
    LogTime();
    const Json* guest = Member(data, "isGuest");
    if (!guest || !guest->is_boolean()) throw AnswerError("\"data.isGuest\" is missing or not a boolean");
    isGuestLogin = guest->get<bool>();

    // The closing period is optional and is taken only when both ends are present. The server
    // sends bare times, so "21:30" becomes 21:30 on the current day of Now().
    if (Member(root, "endTime") && Member(root, "startTime")) {
      const std::string today = Now().ToString("yyyy-MM-dd");
      auto parseTime = [&](const char* name) {
        const std::string serverTime = TextMember(root, name);
        auto parsed = KDateTime::ParseExact(today + " " + serverTime, "yyyy-MM-dd HH:mm");
        if (!parsed) throw AnswerError(std::string("\"") + name + "\" is not a time of the form HH:mm");
        return *parsed;
      };
      shutDownEndDateTime = parseTime("endTime");
      shutDownStartDateTime = parseTime("startTime");
    }

    const int lastGrade = IntMember(root, "lastGrade", 0);
    const int lastStage = IntMember(root, "lastStage", 0);
    const int lastLevel = IntMember(root, "lastLevel", 0);
    // Absent members read as 0, so three zeros mean there is no progress yet, and the child stays
    // in the entrance without a warning.
    if (lastGrade == 0 && lastStage == 0 && lastLevel == 0) return;
    // Only a stage the game has can be restored; anything else would open a lobby on nothing.
    if (lastGrade < kMinGrade || lastGrade > kMaxGrade || lastStage < 1 || lastStage > kStagesPerGrade) {
      Engine::Log::Warning("NetworkManager: game/userInfo: the last progress (grade " + std::to_string(lastGrade) +
                           ", stage " + std::to_string(lastStage) + ") is not a stage of this game; nothing is restored.");
      return;
    }
    // Stored before the entrance is asked to change scene, so the choice is already in place when
    // the next scene starts.
    MbNetDataCenter::User->SchoolClass = lastGrade;
    MbNetDataCenter::SelectStage = lastStage;

    // The entrance scene belongs to the game shell; it is asked by name and method, so this
    // layer does not depend on it.
    auto* entrance = Engine::World::Find("MbScene_Enterance");
    bool changed = false;
    if (entrance) {
      for (auto& component : entrance->Components()) {
        const auto* type = Engine::TypeRegistry::Of(*component);
        const auto* method = type ? type->FindMethod("ChangeScene", 0) : nullptr;
        if (!method) continue;
        std::string error;
        // The first component that has a ChangeScene without parameters is the one asked, and the
        // search ends there even if the call fails. An empty result means failure, with the reason
        // in `error`.
        changed = method->invoke(component.get(), {}, &error).has_value();
        if (!changed) Engine::Log::Warning("NetworkManager: the entrance did not change scene: " + error);
        break;
      }
    }
    if (!changed && !entrance) Engine::Log::Warning("NetworkManager: no active entrance scene to leave after the restore.");
  } catch (const std::exception& e) {
    LogAnswerFailure("game/userInfo", e);
  }
}

void NetworkManager::StageClear(int grade, int stage, int level) {
  Engine::WebForm form;
  form.AddField("userNo", userNo);
  form.AddField("gameNo", gameId);
  form.AddField("grade", grade);
  form.AddField("stageNum", stage);
  form.AddField("level", level);
  PostProgressSave(std::move(form));
}

// Any answer that arrives counts as delivered, whatever its code and even if it cannot be read; it
// is only logged. Just the failure of every try puts the save on the device. The copy is needed
// because the form itself is moved into the request.
void NetworkManager::PostProgressSave(Engine::WebForm form) {
  Engine::WebForm kept = form;
  Start(
      "game/prog/save", std::move(form),
      [](const std::string& text) {
        try {
          const Json root = ParseObject(text, "game/prog/save");
          Engine::Log::Info("NetworkManager: game/prog/save answered code " + std::to_string(IntMember(root, "code")) +
                            (ErrorText(root).empty() ? "" : " (" + Cut(ErrorText(root)) + ")"));
        } catch (const std::exception& e) {
          LogAnswerFailure("game/prog/save", e);
        }
      },
      [kept](const std::string&) { KeepProgressSave(kept); });
}

void NetworkManager::KeepProgressSave(const Engine::WebForm& form) {
  // Stored text that cannot be used is replaced by an empty list, so damaged settings cannot block
  // new saves. The list nests three levels, saves, fields and name-value pairs, which stays within
  // the limit of 16.
  Json saves = ParseAnswer(Engine::StoredSettings::GetString(kKeptProgressSavesKey, "[]"));
  if (!saves.is_array()) saves = Json::array();
  Json fields = Json::array();
  for (const auto& field : form.Fields()) fields.push_back(Json::array({field.name, field.value}));
  saves.push_back(std::move(fields));
  Engine::StoredSettings::SetString(kKeptProgressSavesKey, saves.dump());
  Engine::Log::Warning("NetworkManager: game/prog/save did not reach the server; it is kept on the device and sent "
                       "after the next request that does.");
}

// Runs after every successful request, including the resent saves themselves. That does not loop,
// because the key is already deleted by then and the first line returns. Each form carries its own
// userNo, so a save still counts for the child who earned it after another has logged in.
void NetworkManager::SendKeptProgressSaves() {
  if (!Engine::StoredSettings::HasKey(kKeptProgressSavesKey)) return;
  const Json saves = ParseAnswer(Engine::StoredSettings::GetString(kKeptProgressSavesKey, "[]"));
  // Taken off the device before they are posted, so each kept save goes out once; one that fails
  // again is kept again by its own request.
  Engine::StoredSettings::DeleteKey(kKeptProgressSavesKey);
  if (!saves.is_array()) return;
  for (const Json& entry : saves) {
    if (!entry.is_array()) continue;
    Engine::WebForm form;
    for (const Json& field : entry)
      if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
        form.AddField(field[0].get<std::string>(), field[1].get<std::string>());
    if (!form.Empty()) PostProgressSave(std::move(form));
  }
}

void NetworkManager::LogTime() {
  if (auto* self = Instance()) s_minuteLoop = self->StartRoutine(self->MinuteLoop());
}

Engine::Routine NetworkManager::MinuteLoop() {
  // The number is captured once, so the loop ends by itself at its next wake-up after a log-out,
  // even if it was not stopped through its handle.
  const int session = s_session;
  while (session == s_session) {
    QuitGame(false);
    co_await Engine::WaitSeconds{60.0f};
  }
}

void NetworkManager::LogOut() {
  // Comes first because the signal needs userNo and uuid, which are copied into the form here and
  // cleared below.
  QuitGame(false);
  ++s_session;
  if (HasInstance()) Instance()->StopRoutine(s_minuteLoop);
  s_minuteLoop = {};
  isLogin = isLoginning = isGuestLogin = false;
  userNo.clear();
  uuid.clear();
  s_loginId.clear();
  shutDownStartDateTime = shutDownEndDateTime = KDateTime{};
  MbNetDataCenter::InitVirtualDatas();
  // Called last, with the id already empty, so the listener sees a session that is fully closed.
  if (s_sessionListener) s_sessionListener(s_loginId);
}

void NetworkManager::SetSessionListener(std::function<void(const std::string& loginId)> listener) {
  s_sessionListener = std::move(listener);
}

void NetworkManager::SetOffline(bool offline) {
  // Acts on changes only. During an outage every failed retry arrives here, and without this line
  // each would repeat the notice and the log entry.
  if (offline == s_offline) return;
  s_offline = offline;
  if (PopupManager::HasInstance()) PopupManager::Instance()->ShowOffline(offline);
  if (offline) Engine::Log::Warning("NetworkManager: the school server does not answer; play goes on offline.");
  else Engine::Log::Info("NetworkManager: the school server answers again.");
}

// Does nothing before a user number is known. A signal that fails is not kept like a progress
// save, since the minute loop sends a fresh one.
void NetworkManager::QuitGame(bool) {
  if (userNo.empty()) return;
  Engine::WebForm form;
  form.AddField("userNo", userNo);
  form.AddField("gameNo", gameId);
  form.AddField("uuid", uuid);
  Start("game/over", std::move(form), [](const std::string& text) {
    try {
      // Called for its checks alone: the value is not used, but a malformed answer throws and gets
      // logged.
      IntMember(ParseObject(text, "game/over"), "code");
    } catch (const std::exception& e) {
      LogAnswerFailure("game/over", e);
    }
  });
}

// --- per frame and at quit ---

bool NetworkManager::IsClosingTime(const KDateTime& now) {
  // Both ends carry the same day, so a start after the end means the period runs over midnight.
  // From 22:00 to 06:00, 23:00 passes the first test and 05:00 the second, while 12:00 passes
  // neither. From 18:00 to 20:00 the line below applies, with both ends included.
  if (shutDownStartDateTime > shutDownEndDateTime) return now >= shutDownStartDateTime || now <= shutDownEndDateTime;
  return shutDownStartDateTime <= now && shutDownEndDateTime >= now;
}

void NetworkManager::Update() {
  // The login test comes before the clock because the closing period is only known from the
  // user-info answer. A duplicate instance stays out, so the popup is not opened twice.
  if (IsDuplicate() || !isLogin || !IsClosingTime(Now())) return;
  auto* popup = PopupManager::Instance();
  if (popup && popup->CanShow()) {
    popup->PopupOpen(false, kClosingTimeMessage, QuitApplication, nullptr);
  } else if (!s_closingUnshown) {
    s_closingUnshown = true;
    Engine::Log::Error("NetworkManager: it is closing time, but there is no popup to say so.");
  }
}

void NetworkManager::OnApplicationQuit() {
  if (IsDuplicate() || s_quitSent) return;
  s_quitSent = true;
  if (userNo.empty()) return;
  // Only queues the signal; nothing would send it without the polling below. The wait covers all
  // requests in flight and ends as soon as none is left, or after two seconds when the server is
  // silent.
  QuitGame(false);
  // The frame loop has ended; drive the last signal here for a bounded moment so it leaves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitWaitMilliseconds);
  while (Engine::WebRequests::InFlight() > 0 && std::chrono::steady_clock::now() < deadline)
    Engine::WebRequests::Poll(20);
}

namespace {

// Ties the static session state to the engine world. The single object below registers itself
// during static initialisation and lives as long as the program, so the pointer given to the world
// stays valid.
struct SessionReset : Engine::EngineService {
  SessionReset() { Engine::World::AddService(this); }
  void Reset() override { NetworkManager::Reset(); }
} s_sessionReset;

}  // namespace

}  // namespace Kavo::Mossbrick
