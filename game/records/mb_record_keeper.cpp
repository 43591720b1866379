#include "game/records/mb_record_keeper.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/storage/stored_settings.h"
#include "game/data/data_info_manager.h"
#include "game/data/star_data_manager.h"
#include "game/records/record_merge.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"
#include "game/server/popup_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbRecordKeeper, "Kavo.Mossbrick.MbRecordKeeper");

namespace {

using nlohmann::json;

// Answers of these calls are small; a record of 500 pieces is well under this.
constexpr std::int64_t kMaxAnswerBytes = 1 << 20;
// A stale save is merged and sent again at most this often in a row; a device that keeps losing
// the race keeps its record on the device and tries at the next save.
constexpr int kMaxStaleRounds = 3;

json ParseAnswer(const std::string& text) {
  // Nested deeper than a record can be: not an answer of ours.
  int depth = 0;
  bool tooDeep = false;
  json::parser_callback_t limit = [&](int d, json::parse_event_t e, json&) {
    if (e == json::parse_event_t::object_start || e == json::parse_event_t::array_start) {
      depth = d + 1;
      tooDeep = tooDeep || depth > 8;
    }
    return !tooDeep;
  };
  json root = json::parse(text, limit, false);
  if (tooDeep || !root.is_object()) return json();
  return root;
}

// A member of an answer or of what the device kept, or `fallback` when the value is not an object,
// lacks the member or holds another kind of value there: outside text must not throw out of the
// handler halfway through.
template <class T>
T Get(const json& object, const char* name, T fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(name);
  if (it == object.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return fallback;
  } else if constexpr (std::is_integral_v<T>) {
    if (!it->is_number_integer()) return fallback;
  } else {
    if (!it->is_string()) return fallback;
  }
  return it->template get<T>();
}

// The member, or null when there is none.
const json& At(const json& object, const char* name) {
  static const json none;
  if (!object.is_object()) return none;
  const auto it = object.find(name);
  return it == object.end() ? none : *it;
}

int Clamp(const json& v, int lo, int hi) {
  if (!v.is_number_integer()) return lo;
  return static_cast<int>(std::clamp<std::int64_t>(v.get<std::int64_t>(), lo, hi));
}

// Whether the furniture table knows the piece "<id>_<variant>" (a variant below its count). A
// record from another version of the game or a damaged one may name pieces this game cannot
// show. Without a loaded table there is nothing to judge by, and every piece is kept.
bool IsKnownPiece(const std::string& name) {
  DataInfoManager* data = DataInfoManager::Instance();
  if (!data || data->_furniture_dic.size() == 0) return true;
  const auto cut = name.rfind('_');
  if (cut == std::string::npos || cut == 0 || cut + 1 >= name.size() || name.size() - cut > 4) return false;
  int variant = 0;
  for (std::size_t i = cut + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    variant = variant * 10 + (name[i] - '0');
  }
  const auto* furniture = data->_furniture_dic.Find(name.substr(0, cut));
  return furniture && *furniture && variant < (*furniture)->max_count;
}

}  // namespace

void MbRecordKeeper::SetPlacementHooks(std::function<json()> collect, std::function<void(const json&)> restore) {
  s_collectPlaced = std::move(collect);
  s_restorePlaced = std::move(restore);
}

std::string MbRecordKeeper::StoreKey() {
  return s_loginId.empty() ? std::string(kStoredKey) : std::string(kStoredKey) + "." + s_loginId;
}

json MbRecordKeeper::Snapshot() {
  json r = Records::EmptyRecord();
  const auto& user = MbNetDataCenter::User;
  if (!user) return r;
  for (int i = 0; i < 4; ++i) r["blocks"][i] = user->BlockCounts[i];
  r["pieces"] = user->Furnitures;
  json placed = s_collectPlaced ? s_collectPlaced() : json();
  if (placed.is_array()) s_placed = placed;
  r["placed"] = s_placed;
  r["score"] = std::max(0, user->CumulativeScore);
  if (StarDataManager* stars = StarDataManager::Instance()) {
    const auto& table = stars->StarDatas();
    for (int g = 0; g < StarDataManager::MAX_GRADE; ++g)
      for (int s = 0; s < StarDataManager::MAX_STAGE; ++s) {
        const auto& levels = table[g][s];
        if (std::all_of(levels.begin(), levels.end(), [](int v) { return v == 0; })) continue;
        r["stars"]["grade" + std::to_string(g + 1)]["stage" + std::to_string(s + 1)] = levels;
      }
  }
  return r;
}

void MbRecordKeeper::Apply(const json& record) {
  if (!Records::IsRecord(record) || !MbNetDataCenter::User) return;
  auto& user = *MbNetDataCenter::User;
  for (int i = 0; i < 4; ++i) user.BlockCounts[i] = Clamp(record["blocks"][i], 0, 9999);
  user.Furnitures.clear();
  for (const json& p : record["pieces"]) {
    if (!p.is_string() || p.get<std::string>().empty()) continue;
    if (!IsKnownPiece(p.get<std::string>())) {
      Engine::Log::Warning("MbRecordKeeper: the record names the piece " + p.get<std::string>() +
                           ", which the furniture table does not know; it is left out.");
      continue;
    }
    user.Furnitures.push_back(p.get<std::string>());
  }
  user.CumulativeScore = Clamp(record["score"], 0, 100'000'000);
  if (StarDataManager* stars = StarDataManager::Instance()) {
    for (const auto& [grade, stages] : record["stars"].items()) {
      if (grade.size() != 6 || grade.compare(0, 5, "grade") != 0 || !stages.is_object()) continue;
      const int g = grade[5] - '1';
      for (const auto& [stage, levels] : stages.items()) {
        if (stage.size() != 6 || stage.compare(0, 5, "stage") != 0 || !levels.is_array()) continue;
        const int s = stage[5] - '1';
        for (std::size_t l = 0; l < levels.size(); ++l)
          if (StarDataManager::InRange(g, s, static_cast<int>(l)))
            stars->SetStageStars(g, s, static_cast<int>(l), Clamp(levels[l], 0, 3));
      }
    }
  }
  s_placed = json::array();
  for (const json& p : record["placed"])
    if (p.is_object() && p.contains("name") && p["name"].is_string() && IsKnownPiece(p["name"].get<std::string>()))
      s_placed.push_back(p);
  if (s_restorePlaced) s_restorePlaced(s_placed);
}

Engine::WebForm MbRecordKeeper::SessionForm() {
  Engine::WebForm form;
  form.AddField("gameNo", std::to_string(NetworkManager::gameId));
  form.AddField("userNo", NetworkManager::userNo);
  form.AddField("uuid", NetworkManager::uuid);
  return form;
}

void MbRecordKeeper::Update() {
  // The session is ready once its user info has given it a user number.
  if (!s_active && NetworkManager::isLogin && !NetworkManager::userNo.empty()) {
    const auto& user = MbNetDataCenter::User;
    OnSessionReady(NetworkManager::LoginId(), user && !user->Name.empty() ? user->Name : NetworkManager::LoginId());
  } else if (s_active && !NetworkManager::isLogin) {
    s_active = false;
    s_mode = Mode::None;
  } else if (s_active && s_mode == Mode::Server && s_retryAt >= 0 && !s_saving &&
             NetworkManager::AnswersReceived() > s_retryAt) {
    const bool load = s_retryLoad;
    s_retryAt = -1;
    s_retryLoad = false;
    if (load) StartLoad();
    else if (s_pending) SendSave();
  }
}

void MbRecordKeeper::RetryAfterAnswer(bool load) {
  s_retryAt = NetworkManager::AnswersReceived();
  s_retryLoad = s_retryLoad || load;
}

void MbRecordKeeper::OnSessionReady(const std::string& loginId, const std::string& childName) {
  s_active = true;
  s_loginId = loginId;
  s_name = childName.empty() ? "손님" : childName;
  ++s_session;
  s_saving = s_saveAgain = false;
  s_retryAt = -1;
  s_retryLoad = false;
  const json stored = json::parse(Engine::StoredSettings::GetString(StoreKey(), "{}"), nullptr, false);
  const json device = stored.is_object() ? stored : json::object();
  s_revision = Get(device, "revision", 0LL);
  s_pending = Get(device, "pending", false);
  s_base = device.contains("base") && Records::IsRecord(device["base"]) ? device["base"] : Records::EmptyRecord();
  const bool hasLocal = device.contains("record") && Records::IsRecord(device["record"]);
  s_hadLocal = hasLocal;
  if (hasLocal) {
    Apply(device["record"]);
  } else {
    // Nothing kept for this child yet: the house and the list start empty, whoever played before.
    s_placed = json::array();
    if (s_restorePlaced) s_restorePlaced(s_placed);
  }
  if (loginId.empty() || NetworkManager::isGuestLogin) {
    // The guest account is shared by every child without one; its things stay on this device.
    s_mode = Mode::Device;
    return;
  }
  s_mode = Mode::Server;
  StartLoad();
}

void MbRecordKeeper::StartLoad() {
  const long long session = s_session;
  Instance()->StartRoutine(Instance()->Post("game/record/load", SessionForm(), [session](long status, const std::string& text) {
    if (session == s_session) OnLoadAnswer(status, text);
  }));
}

void MbRecordKeeper::OnLoadAnswer(long status, const std::string& text) {
  if (status == 404) {
    Engine::Log::Info("MbRecordKeeper: the school server keeps no records; this device keeps them.");
    s_mode = Mode::Device;
    s_pending = false;
    WriteDevice();
    return;
  }
  // No answer: play on with what the device has and load again when the server answers again.
  if (status == 0) RetryAfterAnswer(true);
  if (status != 200) return;
  const json root = ParseAnswer(text);
  if (Get(root, "code", 0) != 1 || !At(root, "data").is_object()) {
    Engine::Log::Warning("MbRecordKeeper: game/record/load was not answered with a record; this device keeps it.");
    s_mode = Mode::Device;
    return;
  }
  const json& data = At(root, "data");
  const long long revision = Get(data, "revision", 0LL);
  if (data.contains("record") && !data["record"].is_null() && !Records::WithinLimits(data["record"])) {
    // Not a record this game could have saved: nothing of it is taken in, and nothing is sent
    // on top of it; the child plays on with what the device has.
    Engine::Log::Warning("MbRecordKeeper: the school server's record is malformed or beyond its limits; it is refused.");
    return;
  }
  const json theirs = data.contains("record") && Records::IsRecord(data["record"]) ? data["record"] : json();
  if (s_pending) {
    // Changes this device made and the server has not acknowledged: on the server's record, when
    // another device saved in between, else as they are.
    if (revision != s_revision) {
      Records::MergeResult merged = Records::Reapply(s_base, Snapshot(), theirs.is_null() ? Records::EmptyRecord() : theirs);
      Apply(merged.record);
      for (const std::string& line : merged.notApplied) Tell(line);
    }
    s_revision = revision;
    s_base = theirs.is_null() ? Records::EmptyRecord() : theirs;
    SendSave();
    return;
  }
  if (!theirs.is_null()) {
    Apply(theirs);
    s_revision = revision;
    s_base = theirs;
    WriteDevice();
    return;
  }
  // Nothing on the server yet: what this device kept (from a server without records) goes up.
  s_revision = 0;
  s_base = Records::EmptyRecord();
  if (!s_hadLocal) return;
  s_pending = true;
  WriteDevice();
  SendSave();
}

void MbRecordKeeper::WriteDevice() {
  json entry = {{"revision", s_revision}, {"pending", s_pending}, {"base", s_base}, {"record", Snapshot()}, {"name", s_name}};
  Engine::StoredSettings::SetString(StoreKey(), entry.dump());
  // The children known on this device, for a ranking without a server that keeps one.
  json known = json::parse(Engine::StoredSettings::GetString(kKnownChildrenKey, "{}"), nullptr, false);
  if (!known.is_object()) known = json::object();
  known[s_loginId.empty() ? std::string("guest") : s_loginId] = {{"name", s_name}, {"score", entry["record"]["score"]}};
  Engine::StoredSettings::SetString(kKnownChildrenKey, known.dump());
  if (!Engine::StoredSettings::Save()) Tell(kNotKeptMessage);
}

void MbRecordKeeper::Save(const std::string& why, bool tellChild) {
  if (!s_active) return;
  Engine::Log::Info("MbRecordKeeper: saving the child's record (" + why + ")");
  if (s_mode == Mode::Server) s_pending = true;
  WriteDevice();
  if (s_mode == Mode::Server) {
    s_tellWhenSaved = s_tellWhenSaved || tellChild;
    SendSave();
  } else if (tellChild) {
    Tell(kSavedMessage);
  }
}

void MbRecordKeeper::SendSave() { SendSaveRound(0); }

void MbRecordKeeper::SendSaveRound(int staleRounds) {
  if (s_saving) {
    s_saveAgain = true;
    return;
  }
  s_saving = true;
  Engine::WebForm form = SessionForm();
  form.AddField("revision", std::to_string(s_revision));
  json sent = Snapshot();
  form.AddField("record", sent.dump());
  const long long session = s_session;
  Instance()->StartRoutine(Instance()->Post("game/record/save", std::move(form),
                                            [session, sent, staleRounds](long status, const std::string& text) {
                                              if (session != s_session) return;
                                              s_saving = false;
                                              OnSaveAnswer(status, text, sent, staleRounds);
                                            }));
}

void MbRecordKeeper::OnSaveAnswer(long status, const std::string& text, const json& sent, int staleRounds) {
  if (status == 404) {
    s_mode = Mode::Device;
    s_pending = false;
    WriteDevice();
    if (s_tellWhenSaved) Tell(kSavedMessage);
    s_tellWhenSaved = false;
    return;
  }
  // Not sent: it stays on the device (pending) and goes once the server answers again, with the
  // next save, or at the next start, whichever comes first.
  if (status == 0) RetryAfterAnswer(false);
  if (status != 200) return;
  const json root = ParseAnswer(text);
  const json& data = At(root, "data");
  if (Get(root, "code", 0) == 1) {
    // What the server has now is this device's record on its latest revision: nothing is left
    // to load or to send again.
    s_retryAt = -1;
    s_retryLoad = false;
    s_revision = Get(data, "revision", s_revision);
    s_base = sent;
    s_pending = s_saveAgain;
    WriteDevice();
    if (s_tellWhenSaved) Tell(kSavedMessage);
    s_tellWhenSaved = false;
    if (s_saveAgain) {
      s_saveAgain = false;
      SendSaveRound(0);
    }
    return;
  }
  if (Get(root, "stale", false) && data.is_object() && data.contains("record")) {
    if (!data["record"].is_null() && !Records::WithinLimits(data["record"])) {
      Engine::Log::Warning("MbRecordKeeper: the school server's record is malformed or beyond its limits; it is refused.");
      return;
    }
    const json theirs = Records::IsRecord(data["record"]) ? data["record"] : Records::EmptyRecord();
    Records::MergeResult merged = Records::Reapply(s_base, Snapshot(), theirs);
    Apply(merged.record);
    for (const std::string& line : merged.notApplied) Tell(line);
    s_revision = Get(data, "revision", s_revision);
    s_base = theirs;
    WriteDevice();
    s_saveAgain = false;
    if (staleRounds + 1 < kMaxStaleRounds) SendSaveRound(staleRounds + 1);
    return;
  }
  Engine::Log::Warning("MbRecordKeeper: the school server refused the record: " + Get(root, "error", std::string("?")));
}

void MbRecordKeeper::OnSessionEnd() {
  if (!s_active) return;
  Save("log-out");
  s_active = false;
  s_mode = Mode::None;
  ++s_session;
}

std::vector<RankingEntry> MbRecordKeeper::DeviceRanking() {
  std::vector<RankingEntry> rows;
  const json known = json::parse(Engine::StoredSettings::GetString(kKnownChildrenKey, "{}"), nullptr, false);
  if (known.is_object()) {
    for (const auto& [login, child] : known.items()) {
      if (!child.is_object()) continue;
      RankingEntry e;
      e.name = Get(child, "name", login);
      e.score = Get(child, "score", 0LL);
      e.isMe = s_active && login == (s_loginId.empty() ? std::string("guest") : s_loginId);
      rows.push_back(std::move(e));
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].place = (i > 0 && rows[i].score == rows[i - 1].score) ? rows[i - 1].place : static_cast<int>(i) + 1;
  if (rows.size() > 30) rows.resize(30);
  return rows;
}

std::optional<std::vector<RankingEntry>> MbRecordKeeper::ServerRanking(long status, const std::string& text) {
  const json root = status == 200 ? ParseAnswer(text) : json();
  const json& list = At(At(root, "data"), "rows");
  if (Get(root, "code", 0) != 1 || !list.is_array()) return std::nullopt;
  std::vector<RankingEntry> rows;
  for (const json& r : list) {
    if (!r.is_object() || rows.size() >= 30) continue;
    RankingEntry e;
    e.place = Clamp(At(r, "place"), 0, 1000);
    e.name = Get(r, "name", std::string());
    e.score = Get(r, "score", 0LL);
    e.isMe = Get(r, "me", false);
    rows.push_back(std::move(e));
  }
  return rows;
}

void MbRecordKeeper::RequestRanking(std::function<void(const std::vector<RankingEntry>&)> done) {
  if (!s_active || s_mode != Mode::Server) {
    done(DeviceRanking());
    return;
  }
  Instance()->StartRoutine(Instance()->Post("game/ranking", SessionForm(), [done](long status, const std::string& text) {
    auto rows = ServerRanking(status, text);
    done(rows ? *rows : DeviceRanking());
  }));
}

Engine::Routine MbRecordKeeper::Post(std::string path, Engine::WebForm form,
                                     std::function<void(long status, const std::string&)> done) {
  const std::string url = NetworkManager::gameUrl + path;
  // The session's rule: a transfer that fails (no answer, or the server's own failure) is tried
  // again, up to the same number of tries as every session request.
  for (int tries = 0; tries < NetworkManager::kMaxTries; ++tries) {
    auto request = Engine::WebRequest::Post(url, form);
    request.SetMaxResponseBytes(kMaxAnswerBytes);
    request.SetTimeout(NetworkManager::RequestTimeout());
    request.Send();
    const Engine::WebResult result = co_await request;
    const long status = request.ResponseCode();
    if (result == Engine::WebResult::Success) {
      done(200, request.Text());
      co_return;
    }
    if (result == Engine::WebResult::ProtocolError && status < 500) {
      done(status, std::string());
      co_return;
    }
  }
  Engine::Log::Warning("MbRecordKeeper: " + path + " found no server; the record stays on this device for now.");
  done(0, std::string());
}

void MbRecordKeeper::OnApplicationQuit() {
  if (IsDuplicate() || !s_active) return;
  if (s_mode == Mode::Server) s_pending = true;
  WriteDevice();
  if (s_mode != Mode::Server) return;
  // The frame loop has ended: one try, driven here for at most two seconds; what does not get
  // through is sent at the next start.
  Engine::WebForm form = SessionForm();
  form.AddField("revision", std::to_string(s_revision));
  const json sent = Snapshot();
  form.AddField("record", sent.dump());
  auto request = Engine::WebRequest::Post(NetworkManager::gameUrl + "game/record/save", form);
  request.SetMaxResponseBytes(kMaxAnswerBytes);
  request.SetTimeout(2.0f);
  request.Send();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NetworkManager::kQuitWaitMilliseconds);
  while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) Engine::WebRequests::Poll(20);
  if (!request.IsDone() || !request.Succeeded()) return;
  const json root = ParseAnswer(request.Text());
  if (Get(root, "code", 0) != 1) return;
  s_revision = Get(At(root, "data"), "revision", s_revision);
  s_base = sent;
  s_pending = false;
  WriteDevice();
}

void MbRecordKeeper::Tell(const std::string& text) {
  PopupManager* popup = Engine::World::FindObjectOfType<PopupManager>(true);
  if (popup && popup->CanShow()) {
    popup->PopupOpen(false, text, [] {
      if (PopupManager* p = Engine::World::FindObjectOfType<PopupManager>(true)) p->ClosePopup();
    }, nullptr);
  } else {
    Engine::Log::Info("MbRecordKeeper: " + text);
  }
}

void MbRecordKeeper::Reset() {
  s_mode = Mode::None;
  s_active = s_pending = s_saving = s_saveAgain = s_tellWhenSaved = s_retryLoad = false;
  s_retryAt = -1;
  s_loginId.clear();
  s_name.clear();
  s_revision = 0;
  ++s_session;
  s_base = json();
  s_placed = json::array();
  s_collectPlaced = nullptr;
  s_restorePlaced = nullptr;
  ResetInstance();
}

namespace {
struct KeeperReset : Engine::EngineService {
  KeeperReset() { Engine::World::AddService(this); }
  void Reset() override { MbRecordKeeper::Reset(); }
} s_keeperReset;
}  // namespace

}  // namespace Kavo::Mossbrick
