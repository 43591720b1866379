#pragma once
// MbRecordKeeper: keeps the child's things between runs of the game. After an account login it
// loads the child's record from the school server (blocks, pieces, the placed pieces, the
// cumulative score and the stars) and saves it again after a piece is made, after a quiz result,
// when the arrangement is saved, at log-out and at quit. Every save is written to the device
// first, so what the server has not acknowledged is sent at the next start. A server without
// these calls (HTTP 404) and the guest keep the record on the device only, one per login id.
// Two devices of one account never overwrite each other: a save built on an older revision is
// refused by the server, and the keeper re-applies its own changes to the current record.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/routine.h"
#include "engine/net/web_form.h"
#include "engine/reflect/type_registry.h"
#include "game/server/singleton_don_destory.h"

namespace Kavo::Mossbrick {

struct RankingEntry {
  int place = 0;
  std::string name;
  long long score = 0;
  bool isMe = false;
};

class MbRecordKeeper : public SingletonDonDestory<MbRecordKeeper> {
 public:
  static constexpr const char* kObjectName = "MbRecordKeeper";
  static constexpr const char* kStoredKey = "childRecord";
  static constexpr const char* kKnownChildrenKey = "childRecord.known";
  static constexpr const char* kSavedMessage = "집을 저장했어요.";
  static constexpr const char* kNotKeptMessage = "기록을 저장하지 못했어요. 기기의 저장 공간을 확인해 주세요.";

  enum class Mode { None, Server, Device };

  // Where the placed pieces come from and go to; the arrangement installs these. Placed pieces
  // are a JSON list of {"name", "x", "z", "facing"}.
  static void SetPlacementHooks(std::function<nlohmann::json()> collect, std::function<void(const nlohmann::json&)> restore);

  // The session opened (after its user info): loads the record of this login (empty: the guest).
  static void OnSessionReady(const std::string& loginId, const std::string& childName);
  // The session is ending (log-out): saves, then forgets the child.
  static void OnSessionEnd();
  // Saves now: to the device at once, then to the server. `tellChild` says so on screen when done.
  static void Save(const std::string& why, bool tellChild = false);
  // The class ranking: from the server, or from the children known on this device.
  static void RequestRanking(std::function<void(const std::vector<RankingEntry>&)> done);

  // The record as the game holds it now, and taking one in.
  static nlohmann::json Snapshot();
  static void Apply(const nlohmann::json& record);

  // The placed pieces of the record last taken in (or last collected).
  static const nlohmann::json& LastPlaced() { return s_placed; }
  static Mode CurrentMode() { return s_mode; }
  static long long Revision() { return s_revision; }
  static bool HasPending() { return s_pending; }
  static void Reset();

  BOOST_DESCRIBE_CLASS(MbRecordKeeper, (), (), (), ())

 protected:
  void Update() override;
  void OnApplicationQuit() override;

 private:
  // Hands recorded answers to the answer handlers below (the fuzz programs and their replays).
  friend struct SessionAnswerReplay;

  Engine::Routine Post(std::string path, Engine::WebForm form, std::function<void(long status, const std::string&)> done);
  static Engine::WebForm SessionForm();
  static std::string StoreKey();
  static void WriteDevice();
  static void SendSave();
  static void StartLoad();
  // A load or a save found no server: it is tried again once the session's next request has an
  // answer, so the record reaches the server while the child plays on, not only at the next save.
  static void RetryAfterAnswer(bool load);
  static void SendSaveRound(int staleRounds);
  static void OnLoadAnswer(long status, const std::string& text);
  static void OnSaveAnswer(long status, const std::string& text, const nlohmann::json& sent, int staleRounds);
  // The ranking of the children known on this device, and the one of a "game/ranking" answer
  // (none when the answer is not one).
  static std::vector<RankingEntry> DeviceRanking();
  static std::optional<std::vector<RankingEntry>> ServerRanking(long status, const std::string& text);
  static void Tell(const std::string& text);

  static inline Mode s_mode = Mode::None;
  static inline bool s_active = false;
  static inline std::string s_loginId;
  static inline std::string s_name;
  static inline long long s_revision = 0;
  static inline bool s_pending = false;
  static inline bool s_hadLocal = false;
  static inline bool s_saving = false;
  static inline bool s_saveAgain = false;
  static inline bool s_tellWhenSaved = false;
  static inline long long s_session = 0;
  // The session's answer count when a load or save found no server (-1: nothing waits), and
  // whether it was the load.
  static inline long long s_retryAt = -1;
  static inline bool s_retryLoad = false;
  // The record at s_revision as the server has it; what this device changed is measured from it.
  static inline nlohmann::json s_base;
  // The placed pieces last taken in, for a snapshot made while no house is there to ask.
  static inline nlohmann::json s_placed = nlohmann::json::array();
  static inline std::function<nlohmann::json()> s_collectPlaced;
  static inline std::function<void(const nlohmann::json&)> s_restorePlaced;
};

}  // namespace Kavo::Mossbrick
