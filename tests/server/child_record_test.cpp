// The optional calls that keep the child's record and the class ranking, against a real server
// on 127.0.0.1.

#include <atomic>
#include <thread>
#include <vector>

#include <httplib.h>

#include "server/child_record.h"
#include "server/game_api.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

using nlohmann::json;

// The valid record that the tests alter. It owns two Chair_0 and one Desk_1 and places a single
// Chair_0, so a case can break the ownership rule by placing a Bed_0 or a second Desk_1.
json GoodRecord() {
  return {{"blocks", {20, 50, 15, 15}},
          {"pieces", {"Chair_0", "Chair_0", "Desk_1"}},
          {"placed", {{{"name", "Chair_0"}, {"x", 4}, {"z", 4}, {"facing", 1}}}},
          {"score", 340},
          {"stars", {{"grade4", {{"stage1", {3, 0, 0, 0, 0}}}}}}};
}

// The record travels as JSON inside a form field, where a bare & or + would be read as part of the
// form, so the value is percent-encoded.
std::string Encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

class ChildRecordTest : public BackendServerFixture {
protected:
  // The revision is the one the caller believes to be stored. A successful answer carries the next
  // one, which the caller has to send with its following save.
  json Save(const Session& s, std::int64_t revision, const json& record) {
    return Post("game/record/save", "gameNo=13&userNo=" + s.userNo + "&uuid=" + s.uuid +
                                        "&revision=" + std::to_string(revision) + "&record=" + Encode(record.dump()));
  }
  json Load(const Session& s) { return Post("game/record/load", "gameNo=13&userNo=" + s.userNo + "&uuid=" + s.uuid); }
};

TEST_P(ChildRecordTest, SavesBuildOnTheStoredRevisionAndAStaleOneGetsTheCurrentRecord) {
  Session kid = LoginAs("kid1", "pw-one");
  json first = Load(kid);
  EXPECT_EQ(first["code"], 1);
  // A child with nothing stored gets revision 0 and a null record, so the first save names
  // revision 0.
  EXPECT_EQ(first["data"]["revision"], 0);
  EXPECT_TRUE(first["data"]["record"].is_null());

  json saved = Save(kid, 0, GoodRecord());
  ASSERT_EQ(saved["code"], 1) << saved.dump();
  EXPECT_EQ(saved["data"]["revision"], 1);
  json loaded = Load(kid);
  EXPECT_EQ(loaded["data"]["revision"], 1);
  EXPECT_EQ(loaded["data"]["record"], GoodRecord());

  // A second device that still builds on revision 0 is refused and told what is stored.
  json other = GoodRecord();
  // Only the score differs, so 340 or 999 tells which of the two saves is stored.
  other["score"] = 999;
  json stale = Save(kid, 0, other);
  EXPECT_EQ(stale["code"], -1);
  EXPECT_EQ(stale["stale"], true);
  EXPECT_EQ(stale["error"], ErrorText::kStaleRecord);
  // The refusal carries the current revision and record, so a client can build its next save on
  // them without a separate load.
  EXPECT_EQ(stale["data"]["revision"], 1);
  EXPECT_EQ(stale["data"]["record"]["score"], 340);
  // Built on the current revision, it goes through.
  EXPECT_EQ(Save(kid, 1, other)["data"]["revision"], 2);
  EXPECT_EQ(Load(kid)["data"]["record"]["score"], 999);

  // Another child's session, or a userNo without its uuid, reaches nothing of this record.
  Session other_kid = LoginAs("kid2", "pw-two");
  EXPECT_EQ(Load(other_kid)["data"]["revision"], 0);
  // Both values are valid on their own, but they come from two different logins.
  Session mixed{kid.uuid, other_kid.userNo};
  EXPECT_EQ(Load(mixed)["error"], ErrorText::kNoSession);
  EXPECT_EQ(Save(mixed, 2, GoodRecord())["error"], ErrorText::kNoSession);
  EXPECT_EQ(Load(kid)["data"]["record"]["score"], 999);

  // The guest keeps nothing here; the game keeps the guest's things on the device.
  Session guest = LoginAs("guest", "guest-pass-13");
  EXPECT_EQ(Load(guest)["error"], ErrorText::kGuestRecord);
  EXPECT_EQ(Save(guest, 0, GoodRecord())["error"], ErrorText::kGuestRecord);

  // The teacher's report shows the stored things.
  for (const StudentReport& r : _server->Db().Report()) {
    if (r.login == "kid1") {
      EXPECT_TRUE(r.hasRecord);
      EXPECT_EQ(r.blocks, (std::array<int, 4>{20, 50, 15, 15}));
      // Counts owned pieces with duplicates: two Chair_0 and one Desk_1.
      EXPECT_EQ(r.pieces, 3);
      EXPECT_EQ(r.score, 999);
    } else {
      EXPECT_FALSE(r.hasRecord) << r.login;
    }
  }
}

TEST_P(ChildRecordTest, EveryBadFieldIsRefusedAndNothingChanges) {
  Session kid = LoginAs("kid1", "pw-one");
  // Brings the stored revision to 1. The spoiled records below are sent with that same revision,
  // so they are refused for their content and not as stale.
  ASSERT_EQ(Save(kid, 0, GoodRecord())["code"], 1);
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
  };
  // Many rows sit just past a limit: 10000 where counts end at 9999, 501 pieces where 500 fit,
  // cell 12 on a grid of 0 to 11, facing 4 where 0 to 3 exist. Each row spoils a fresh copy of the
  // good record, so one row's damage never reaches the next.
  const Case cases[] = {
      {"a negative count", [](json& r) { r["blocks"][2] = -1; }},
      {"a count over 9999", [](json& r) { r["blocks"][0] = 10000; }},
      {"three counts", [](json& r) { r["blocks"] = {1, 2, 3}; }},
      {"a count as text", [](json& r) { r["blocks"][1] = "5"; }},
      {"501 pieces", [](json& r) { r["pieces"] = std::vector<std::string>(501, "Chair_0"); }},
      {"an empty piece name", [](json& r) { r["pieces"][0] = ""; }},
      {"a piece name of 65 bytes", [](json& r) { r["pieces"][0] = std::string(65, 'a'); }},
      {"a control character", [](json& r) { r["pieces"][0] = "Chair\n0"; }},
      {"a cell off the grid", [](json& r) { r["placed"][0]["x"] = 12; }},
      {"a negative cell", [](json& r) { r["placed"][0]["z"] = -1; }},
      {"an unknown facing", [](json& r) { r["placed"][0]["facing"] = 4; }},
      {"a placed piece not owned", [](json& r) { r["placed"][0]["name"] = "Bed_0"; }},
      {"one piece placed twice", [](json& r) { r["placed"].push_back({{"name", "Desk_1"}, {"x", 0}, {"z", 0}, {"facing", 0}});
                                                // The two cells differ, so the fault is placing two
                                                // Desk_1 while owning one, not sharing a cell.
                                                r["placed"].push_back({{"name", "Desk_1"}, {"x", 1}, {"z", 1}, {"facing", 0}}); }},
      {"a negative score", [](json& r) { r["score"] = -5; }},
      {"a fractional score", [](json& r) { r["score"] = 1.5; }},
      {"a star over 3", [](json& r) { r["stars"]["grade4"]["stage1"][0] = 4; }},
      {"an unknown grade", [](json& r) { r["stars"]["grade9"] = json::object(); }},
      {"six star levels", [](json& r) { r["stars"]["grade4"]["stage1"] = {1, 1, 1, 1, 1, 1}; }},
      {"no score", [](json& r) { r.erase("score"); }},
      {"not an object", [](json& r) { r = json::array({1, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json record = GoodRecord();
    c.spoil(record);
    json answer = Save(kid, 1, record);
    // An answer that is not a JSON object has no fields to compare, so the test stops here and
    // shows the HTTP status instead.
    ASSERT_TRUE(answer.is_object()) << "HTTP " << _lastStatus << Log();
    EXPECT_EQ(answer["code"], -1);
    EXPECT_EQ(answer["error"], ErrorText::kBadRecord);
  }
  // Text that is not a record, too deep, or too large for the request.
  EXPECT_EQ(Post("game/record/save", "gameNo=13&userNo=" + kid.userNo + "&uuid=" + kid.uuid + "&revision=1&record=" +
                                         Encode(std::string(50, '[') + std::string(50, ']')))["error"],
            ErrorText::kBadRecord);
  // Here the record is good and the revision is not a number; the error is the same.
  EXPECT_EQ(Post("game/record/save", "gameNo=13&userNo=" + kid.userNo + "&uuid=" + kid.uuid + "&revision=x&record=" +
                                         Encode(GoodRecord().dump()))["error"],
            ErrorText::kBadRecord);
  Post("game/record/save", "gameNo=13&userNo=" + kid.userNo + "&uuid=" + kid.uuid + "&revision=1&record=" +
                               std::string(200 * 1024, 'a'));
  // The oversized body is turned away with an HTTP status, so that is checked and not an error
  // field.
  EXPECT_EQ(_lastStatus, 413);
  // 500 pieces, all placed, fit the request.
  json full = GoodRecord();
  full["pieces"] = json::array();
  full["placed"] = json::array();
  for (int i = 0; i < 500; ++i) {
    full["pieces"].push_back("Bookshelf_" + std::to_string(i % 3));
    // The cells repeat after 144 pieces: pieces 0 and 144 are both Bookshelf_0 at (0, 0) with
    // facing 0. Sharing a cell is therefore no reason for refusal.
    full["placed"].push_back({{"name", "Bookshelf_" + std::to_string(i % 3)}, {"x", i % 12}, {"z", (i / 12) % 12}, {"facing", i % 4}});
  }
  // Revision 1 is accepted only if none of the refused requests above moved the stored revision.
  json fullAnswer = Save(kid, 1, full);
  ASSERT_TRUE(fullAnswer.is_object()) << _lastStatus;
  EXPECT_EQ(fullAnswer["code"], 1) << fullAnswer.dump();
  EXPECT_EQ(Load(kid)["data"]["record"], full);
}

TEST_P(ChildRecordTest, TheClassRankingListsTheSchoolAndGradeByScore) {
  SchoolDb& db = _server->Db();
  db.AddStudent("kid3", "pw-three", {kSchool, "최나무", 4, 3});
  db.AddStudent("kid4", "pw-four", {kSchool, "정구름", 4, 4});
  Session kid1 = LoginAs("kid1", "pw-one");
  Session kid3 = LoginAs("kid3", "pw-three");
  Session kid4 = LoginAs("kid4", "pw-four");
  json r = GoodRecord();
  r["score"] = 500;
  ASSERT_EQ(Save(kid3, 0, r)["code"], 1);
  // Two children get the same score on purpose, to show how a tie is placed.
  r["score"] = 340;
  ASSERT_EQ(Save(kid1, 0, r)["code"], 1);
  ASSERT_EQ(Save(kid4, 0, r)["code"], 1);

  json ranking = Post("game/ranking", "gameNo=13&userNo=" + kid1.userNo + "&uuid=" + kid1.uuid);
  ASSERT_EQ(ranking["code"], 1) << ranking.dump();
  const json& rows = ranking["data"]["rows"];
  // kid2 is in grade 5 and "night" in another school: neither is listed.
  ASSERT_EQ(rows.size(), 3u);
  // Whole objects are compared, so a row that gained a further field, such as a login, would fail
  // as well.
  EXPECT_EQ(rows[0], (json{{"place", 1}, {"name", "최나무"}, {"score", 500}, {"me", false}}));
  EXPECT_EQ(rows[1], (json{{"place", 2}, {"name", "김하늘"}, {"score", 340}, {"me", true}}));
  // Equal scores share a place: both children with 340 are second.
  EXPECT_EQ(rows[2], (json{{"place", 2}, {"name", "정구름"}, {"score", 340}, {"me", false}}));

  Session guest = LoginAs("guest", "guest-pass-13");
  EXPECT_EQ(Post("game/ranking", "gameNo=13&userNo=" + guest.userNo + "&uuid=" + guest.uuid)["error"],
            ErrorText::kGuestRecord);
  EXPECT_EQ(Post("game/ranking", "gameNo=13&userNo=" + kid1.userNo + "&uuid=" + kid3.uuid)["error"],
            ErrorText::kNoSession);
}

TEST_P(ChildRecordTest, HundredClientsSavingAtOnceLoseNoAcknowledgedSave) {
  SchoolDb& db = _server->Db();
  constexpr int kClients = 100;
  std::vector<Session> sessions;
  for (int i = 0; i < kClients; ++i) {
    const std::string login = "load" + std::to_string(i);
    // Grade and number together stay unique within the school: child 49 is number 50 of grade 3,
    // child 50 is number 1 of grade 6.
    db.AddStudent(login, "pw", {kSchool, "아이" + std::to_string(i), i < 50 ? 3 : 6, 1 + i % 50});
  }
  // All logins finish before the threads start, which then only read this vector.
  for (int i = 0; i < kClients; ++i) sessions.push_back(LoginAs("load" + std::to_string(i), "pw"));
  std::vector<std::int64_t> acknowledged(kClients, 0);
  std::vector<std::thread> threads;
  const int port = _server->Port();
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(10, 0);
      // Thread t serves children t, t + 10, t + 20 and so on. No two threads write the same
      // element of acknowledged, so it needs no lock.
      for (int i = t; i < kClients; i += 10) {
        std::int64_t revision = 0;
        // Five saves each, every one built on the revision the last one was given.
        for (int round = 0; round < 5; ++round) {
          json record = GoodRecord();
          record["score"] = i * 10 + round;
          auto res = client.Post("/api/game/record/save",
                                 "gameNo=13&userNo=" + sessions[i].userNo + "&uuid=" + sessions[i].uuid + "&revision=" +
                                     std::to_string(revision) + "&record=" + Encode(record.dump()),
                                 "application/x-www-form-urlencoded");
          // A save without a good answer leaves revision and acknowledged as they were, so the
          // next round builds on the last acknowledged one.
          if (!res || res->status != 200) continue;
          json answer = json::parse(res->body, nullptr, false);
          if (answer.value("code", 0) != 1) continue;
          revision = answer["data"]["revision"];
          acknowledged[i] = record["score"];
        }
        // Mixes loads in with the saves of other threads. The answer is ignored here; the stored
        // scores are compared after the join.
        auto res = client.Post("/api/game/record/load", "gameNo=13&userNo=" + sessions[i].userNo + "&uuid=" + sessions[i].uuid,
                               "application/x-www-form-urlencoded");
        (void)res;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    // Child 37 sends 370 to 374, so 374 must be both the last acknowledged score and the stored
    // one.
    EXPECT_EQ(acknowledged[i], i * 10 + 4);
    EXPECT_EQ(Load(sessions[i])["data"]["record"]["score"], acknowledged[i]);
  }
}

// Runs the tests above on both database back ends. The format test below needs no server and
// stands outside the fixture.
MB_ON_BOTH_BACKENDS(ChildRecordTest);

// Parses, writes out and parses again, so a field that ToJson drops or alters shows up as a
// difference between the two records.
TEST(ChildRecordFormat, TheStoredFormReadsBackAsTheSameRecord) {
  std::string why;
  auto record = ParseChildRecord(GoodRecord().dump(), &why);
  ASSERT_TRUE(record) << why;
  // The indexes count from zero: "grade4" is 3, "stage1" is 0, and the first level is 0.
  EXPECT_EQ(record->stars[3][0][0], 3);
  auto again = ParseChildRecord(record->ToJson(), &why);
  ASSERT_TRUE(again) << why;
  EXPECT_EQ(*again, *record);
  // The reason must mention nesting, so the depth itself has to be what stops the parser, not just
  // the missing closing brackets.
  EXPECT_FALSE(ParseChildRecord(std::string(100000, '['), &why));
  EXPECT_NE(why.find("nested"), std::string::npos) << why;
}

} // namespace
} // namespace MbServer::Test
