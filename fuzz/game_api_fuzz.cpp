// The game's requests to the school server (login, session, progress, play time, the child's
// record and the class ranking) with whatever form body a client sends, answered by the server's
// handler over a real database. Every answer is the JSON the game acts on, never a server
// failure; what one child's session sends never changes another child's record; a stored record
// always loads back as a record.
// Input: the first byte picks the request (its low three bits) and whose session stands for
// "@uuid@" and "@user@" in the rest, the form body (kid1, kid2, the guest or a session that was
// never opened); "@rev@" stands for that child's stored revision, so saves are not all stale.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "server/child_record.h"
#include "server/game_api.h"
#include "server/school_db.h"

namespace {

struct Account {
  const char* login;
  const char* password;
  std::string uuid;
  std::string userNo;
};

std::atomic<std::int64_t> s_now{1'800'000'000};
std::unique_ptr<MbServer::SchoolDb> s_db;
std::unique_ptr<MbServer::GameApi> s_api;
Account s_accounts[] = {{"kid1", "pw-one", {}, {}}, {"kid2", "pw-two", {}, {}}, {"guest", "guest-pw", {}, {}}};
Account s_nobody{"", "", "0123456789abcdef0123456789abcdef", "999"};

// Opens the account's session again when it has lapsed.
void KeepSession(Account& account) {
  if (!account.uuid.empty() && s_db->UserInfo(account.uuid)) return;
  auto uuid = s_db->Login(account.login, account.password);
  if (!uuid) __builtin_trap();
  auto info = s_db->UserInfo(*uuid);
  if (!info) __builtin_trap();
  account.uuid = info->uuid;
  account.userNo = info->userNo;
}

// kid2's stored record as the teacher's report shows it.
std::string Kid2Record() {
  for (const MbServer::StudentReport& r : s_db->Report()) {
    if (r.login != "kid2") continue;
    return std::to_string(r.hasRecord) + "/" + std::to_string(r.score) + "/" + std::to_string(r.pieces) + "/" +
           std::to_string(r.blocks[0]) + "," + std::to_string(r.blocks[1]) + "," + std::to_string(r.blocks[2]) +
           "," + std::to_string(r.blocks[3]);
  }
  __builtin_trap();
}

void Replace(std::string& text, std::string_view mark, const std::string& by) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MbServer::SchoolDbOptions options;
  options.fastHashForTests = true;
  options.clock = [] { return s_now.load(); };
  s_db = std::make_unique<MbServer::SchoolDb>((FuzzSupport::Scratch() / "school.db").string(), options);
  s_db->AddSchool("햇살 초등학교");
  s_db->SetClosing("햇살 초등학교", "22:00", "07:00");
  s_db->AddStudent("kid1", "pw-one", {"햇살 초등학교", "김하늘", 4, 1});
  s_db->AddStudent("kid2", "pw-two", {"햇살 초등학교", "이바다", 4, 2});
  s_db->SetGuest("guest", "guest-pw", "햇살 초등학교");
  s_api = std::make_unique<MbServer::GameApi>(*s_db, nullptr);
  std::atexit([] {
    s_api.reset();
    s_db.reset();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A minute between requests: failed logins are held back for a while only, and sessions
  // that no request touched lapse now and then and are opened again.
  s_now += 61;
  for (Account& a : s_accounts) KeepSession(a);

  static const char* kPaths[] = {"game/login",       "game/userInfo",    "game/prog/save", "game/over",
                                 "game/record/load", "game/record/save", "game/ranking",   "game/unknown"};
  const std::uint8_t pick = data[0];
  const std::string path = kPaths[pick & 7];
  const int who = (pick >> 3) & 3;
  Account& acting = who < 3 ? s_accounts[who] : s_nobody;
  const std::int64_t revision = s_db->LoadRecord(acting.userNo, acting.uuid).revision;

  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  Replace(body, "@uuid@", acting.uuid);
  Replace(body, "@user@", acting.userNo);
  Replace(body, "@rev@", std::to_string(revision));

  const std::string kid2Before = Kid2Record();
  std::string text;
  try {
    text = s_api->Handle(path, body, pick & 0x20 ? "10.0.0.7" : "127.0.0.1");
  } catch (...) {
    // Only a database held by another writer may throw, and nothing else writes to this one.
    __builtin_trap();
  }
  const auto answer = nlohmann::json::parse(text, nullptr, false);
  if (!answer.is_object() || !answer.contains("code") || !answer["code"].is_number_integer() ||
      !answer.contains("error") || !answer["error"].is_string())
    __builtin_trap();
  const int code = answer["code"];
  if (code != 1 && code != -1) __builtin_trap();
  if (answer["error"] == MbServer::ErrorText::kInternal) __builtin_trap();

  if (who != 1 && Kid2Record() != kid2Before) __builtin_trap();
  // What the acting child has stored loads back as a record.
  if (who < 3) {
    const MbServer::RecordAnswer stored = s_db->LoadRecord(acting.userNo, acting.uuid);
    std::string why;
    if (!stored.record.empty() && !MbServer::ParseChildRecord(stored.record, &why)) __builtin_trap();
  }
  return 0;
}
