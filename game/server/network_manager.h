#pragma once
// NetworkManager: the game's one link to the school's game API server. It logs the child in
// (account or guest), starts the session and restores the last progress, reports cleared
// stages, signals "still playing" every minute and at quit, and ends the game when the
// server's closing period of the day begins. Every request is a form post under "<server>/api/"
// whose JSON answer carries an integer "code"; transport failures are retried back to back.
#include <functional>
#include <string>

#include "engine/core/routine.h"
#include "engine/net/web_form.h"
#include "engine/net/web_request.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_date_time.h"
#include "game/server/singleton_don_destory.h"

namespace Kavo::Mossbrick {

class NetworkManager : public SingletonDonDestory<NetworkManager> {
 public:
  static constexpr const char* kObjectName = "NetworkManager";
  static constexpr int gameId = 13;
  // A request is sent at most this many times: the first try and 60 retries.
  static constexpr int kMaxTries = 61;
  static constexpr const char* kClosingTimeMessage = "종료시간이 되어 게임이 종료됩니다.";
  // What the login panel shows while the tries run, after the last failed one, and when the
  // server refuses the guest account (or the game has none set up).
  static constexpr const char* kConnectingMessage = "연결 중…";
  static constexpr const char* kUnreachableMessage = "학교 서버에 연결할 수 없어요. 잠시 후 다시 해 보세요.";
  static constexpr const char* kGuestRefusedMessage = "손님 계정이 준비되어 있지 않아요. 선생님께 알려 주세요.";
  // Answers of this server are small; a larger body is treated as a failed transfer.
  static constexpr std::int64_t kMaxAnswerBytes = 1 << 20;
  // Each try of a request gives up after this long, so a server that takes the connection and
  // never answers holds the 61 tries for minutes, not an hour.
  static constexpr float kRequestTimeoutSeconds = 10.0f;
  // The progress a restore may take the child back to.
  static constexpr int kMinGrade = 3;
  static constexpr int kMaxGrade = 6;
  static constexpr int kStagesPerGrade = 6;
  // How long the quit waits for the last "game/over" to leave.
  static constexpr int kQuitWaitMilliseconds = 2000;
  // The stored-settings key of progress saves that could not be sent.
  static constexpr const char* kKeptProgressSavesKey = "keptProgressSaves";

  // Class-wide session state.
  static std::string serverUrl;
  static std::string gameUrl;
  static std::string userNo;
  static std::string uuid;
  static bool isLogin;
  static bool isLoginning;
  static bool isGuestLogin;
  static KDateTime shutDownStartDateTime;
  static KDateTime shutDownEndDateTime;

  // Deployment settings (never logged): the base URL and the guest account.
  static void Configure(const std::string& baseUrl, const std::string& guestLoginId, const std::string& guestLoginPw);
  static bool HasGuestAccount();

  // Starts "game/login" with the login panel's id and password, or the guest account's.
  static void AndroidLogin(bool isGuest);
  // Starts "game/userInfo" with the session identifier.
  static void Login();
  // Posts "game/prog/save".
  static void StageClear(int grade, int stage, int level);
  // Starts the once-a-minute "game/over" signal (the first one goes out at once).
  static void LogTime();
  // Posts "game/over" once when a user number is known; the flag changes nothing.
  static void QuitGame(bool isQuit);
  // Ends this child's session so another child can log in on the same device: a last
  // "game/over", the minute loop stopped, the session fields and the closing period cleared and
  // the user record back to the placeholder. Answers still on their way for the old session are
  // ignored.
  static void LogOut();
  // The account login id of the session being opened or open; empty for a guest or no session.
  static const std::string& LoginId() { return s_loginId; }
  // Told the login id (empty for a guest) when a login succeeds and again (empty) at log-out, so
  // what the device keeps per child can follow the child.
  static void SetSessionListener(std::function<void(const std::string& loginId)> listener);
  // True from a request that found no server until the next one that got an answer.
  static bool IsOffline() { return s_offline; }
  // How many requests of this run have had their answer; work that waits for the server to be
  // back (a save that found none) compares it with the count it saw.
  static long long AnswersReceived() { return s_answers; }
  // Posts `data` to gameUrl + path, retrying failed transfers (see kMaxTries); `action` gets the
  // answer text, `errorAction` the error status after the last try.
  Engine::Routine GameConnect(std::string path, Engine::WebForm data, std::function<void(const std::string&)> action,
                              std::function<void(const std::string&)> errorAction = {});

  static std::string getUUid() { return {}; }
  static const std::string& GetServerURL() { return serverUrl; }

  // Whether the closing period contains `now` (a start after the end spans midnight).
  static bool IsClosingTime(const KDateTime& now);
  // The clock of the closing-period check and of "today" (tests step it).
  static void SetClock(std::function<KDateTime()> clock);
  static KDateTime Now();
  // Per-request time-out in seconds (0: kRequestTimeoutSeconds, which is also the most).
  static void SetRequestTimeout(float seconds) { s_requestTimeout = seconds; }
  static float RequestTimeout() {
    return s_requestTimeout > 0 && s_requestTimeout < kRequestTimeoutSeconds ? s_requestTimeout : kRequestTimeoutSeconds;
  }
  // Sees every post as it is sent (diagnostics and tests).
  using PostObserver = std::function<void(const std::string& url, const Engine::WebForm& form)>;
  static void SetPostObserver(PostObserver observer) { s_postObserver = std::move(observer); }
  // Quits the application (the popup's confirm action).
  static void QuitApplication();

  // Everything back to the start (tests).
  static void Reset();

  BOOST_DESCRIBE_CLASS(NetworkManager, (), (), (), ())

 protected:
  void Update() override;
  void OnApplicationQuit() override;

 private:
  // Hands recorded answers to the answer handlers below (the fuzz programs and their replays).
  friend struct SessionAnswerReplay;

  static void Start(std::string path, Engine::WebForm form, std::function<void(const std::string&)> action,
                    std::function<void(const std::string&)> errorAction = {});
  Engine::Routine StartGameConnect(std::string url, Engine::WebForm form, std::function<void(const std::string&)> action,
                                   std::function<void(const std::string&)> errorAction, int errorCount);
  Engine::Routine MinuteLoop();
  static Engine::WebRequest Send(const std::string& url, const Engine::WebForm& form);
  static void ReportFailure(const Engine::WebRequest& request, const std::function<void(const std::string&)>& errorAction);

  // A progress save whose every try failed is kept on the device and sent again, once, after the
  // next request that reaches the server.
  static void PostProgressSave(Engine::WebForm form);
  static void KeepProgressSave(const Engine::WebForm& form);
  static void SendKeptProgressSaves();

  static void OnLoginAnswer(const std::string& text, bool isGuest, const std::string& loginId);
  static void OnUserInfoAnswer(const std::string& text);
  static void SetOffline(bool offline);
  static void ShowLoginMessage(const std::string& text);

  static std::string s_guestLoginId;
  static std::string s_guestLoginPw;
  static std::function<KDateTime()> s_clock;
  static float s_requestTimeout;
  static bool s_quitSent;
  static bool s_closingUnshown;
  static inline PostObserver s_postObserver;
  static inline std::string s_loginId;
  static inline std::function<void(const std::string&)> s_sessionListener;
  static inline bool s_offline = false;
  static inline long long s_answers = 0;
  // Counts log-outs; an answer or a loop of an earlier session finds it changed and stops.
  static inline int s_session = 0;
  static inline Engine::RoutineHandle s_minuteLoop;
};

}  // namespace Kavo::Mossbrick
