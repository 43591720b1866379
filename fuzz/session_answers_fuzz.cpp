// The school server's answers as the game's session reads them: the login, the user info that
// opens the session, and the child's record loaded, saved and ranked. An answer from outside
// (a broken or hostile server) is taken or ignored with a log line; it never crashes the game,
// never throws out of its handler and never leaves the record out of its bounds.
// The first input byte picks the exchange and the HTTP status; the rest is the answer's body.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_nesting.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"
#include "framework/core/k_date_time.h"
#include "fuzz/fuzz_support.h"
#include "game/data/star_data_manager.h"
#include "game/records/mb_record_keeper.h"
#include "game/records/record_merge.h"
#include "game/server/mb_net_data_center.h"
#include "game/server/network_manager.h"

namespace Kavo::Mossbrick {

struct SessionAnswerReplay {
  static void Run(std::uint8_t pick, const std::string& text) {
    // The cases below that read the text themselves do it as the game reads answers: bounded
    // in depth (deeper text would only overflow this program's own stack).
    if (pick % 10 >= 8 && !Engine::JsonNestingWithin(text, 16)) return;
    const long status = pick & 0x80 ? (pick & 0x40 ? 404 : 500) : 200;
    switch (pick % 10) {
      case 0: NetworkManager::OnLoginAnswer(text, false, "kid1"); break;
      case 1: NetworkManager::OnLoginAnswer(text, true, ""); break;
      case 2: NetworkManager::OnUserInfoAnswer(text); break;
      case 3:
        MbRecordKeeper::OnSessionReady("kid1", "하늘");
        MbRecordKeeper::OnLoadAnswer(status, text);
        break;
      case 4:
        // Changes of this device that the server has not acknowledged yet.
        MbRecordKeeper::OnSessionReady("kid1", "하늘");
        MbNetDataCenter::User->BlockCounts[1] += 3;
        MbNetDataCenter::User->Furnitures.push_back("Chair_0");
        MbRecordKeeper::s_pending = true;
        MbRecordKeeper::s_revision = 4;
        MbRecordKeeper::OnLoadAnswer(status, text);
        break;
      case 5:
      case 6: {
        MbRecordKeeper::OnSessionReady("kid1", "하늘");
        MbRecordKeeper::s_base = MbRecordKeeper::Snapshot();
        MbNetDataCenter::User->CumulativeScore += 120;
        MbRecordKeeper::OnSaveAnswer(status, text, MbRecordKeeper::Snapshot(), pick % 8 == 6 ? 2 : 0);
        break;
      }
      case 7: MbRecordKeeper::ServerRanking(status, text); break;
      case 8: {
        // The record is taken in, changed here, and then met again in a refused save (another
        // device saved in between): the server's record meets itself in the merge.
        MbRecordKeeper::OnSessionReady("kid1", "하늘");
        MbRecordKeeper::OnLoadAnswer(200, text);
        MbNetDataCenter::User->CumulativeScore += 120;
        MbNetDataCenter::User->BlockCounts[0] += 1;
        const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
        nlohmann::json stale = {{"code", -3}, {"stale", true}, {"data", nlohmann::json::object()}};
        if (root.is_object() && root.contains("data")) stale["data"] = root["data"];
        MbRecordKeeper::OnSaveAnswer(200, stale.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                     MbRecordKeeper::Snapshot(), 0);
        break;
      }
      case 9: {
        // The merge itself, with what the device kept (the base and its own record) from outside
        // too: three JSON texts, one a line.
        MbRecordKeeper::OnSessionReady("kid1", "하늘");
        std::vector<nlohmann::json> parts;
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i) {
          const std::size_t end = std::min(text.find('\n', start), text.size());
          parts.push_back(nlohmann::json::parse(text.substr(start, end - start), nullptr, false));
          start = std::min(end + 1, text.size());
        }
        MbRecordKeeper::Apply(Records::Reapply(parts[0], parts[1], parts[2]).record);
        break;
      }
    }
    // Whatever was taken in stays within the record's bounds.
    const auto& user = *MbNetDataCenter::User;
    for (int count : user.BlockCounts)
      if (count < 0 || count > 9999) __builtin_trap();
    if (user.CumulativeScore < 0) __builtin_trap();
    if (auto* stars = StarDataManager::Instance())
      for (const auto& grade : stars->StarDatas())
        for (const auto& stage : grade)
          for (int v : stage)
            if (v < 0 || v > 3) __builtin_trap();
  }
};

}  // namespace Kavo::Mossbrick

using namespace Kavo::Mossbrick;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  Engine::Paths::SetDataDir(FuzzSupport::Scratch() / "data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Engine::World::Reset();
  Engine::StoredSettings::Reset();
  Engine::StoredSettings::DeleteAll();
  StarDataManager::Reset();
  MbNetDataCenter::InitVirtualDatas();
  // Nothing is sent anywhere: requests the handlers start fail at once and are dropped below.
  NetworkManager::Configure("fuzz://nowhere", "guest", "guest-pw");
  NetworkManager::SetClock([] { return *Kavo::KDateTime::ParseExact("2026-03-02 10:00", "yyyy-MM-dd HH:mm"); });
  NetworkManager::Instance();
  MbRecordKeeper::Instance();
  Engine::World::CreateObject("Stars")->AddComponent<StarDataManager>();

  SessionAnswerReplay::Run(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Engine::World::Reset();
  return 0;
}
