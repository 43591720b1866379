// The store on its own: what the teacher's operations accept and refuse, how secrets are kept,
// and the sample seed.

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "server/secrets.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

// Options with the cheap test hashes, which keep the many accounts below quick to make. The rehash
// test passes true to NeedsRehash to measure against these same limits.
SchoolDbOptions Fast() {
  SchoolDbOptions o;
  o.fastHashForTests = true;
  return o;
}

// Reads in binary so that the bytes searched are exactly those on disk.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SchoolDbTest : public ::testing::TestWithParam<DbBackend> {
protected:
  // Declared before the database because members are built in this order and the database takes
  // its path; they are destroyed in reverse, so the database goes first.
  TempDir dir;
  TestDatabase database{GetParam(), dir.Path()};
  const std::string& Address() const { return database.Address(); }
};
MB_ON_BOTH_BACKENDS(SchoolDbTest);

// Reads the hash through a connection of its own, past SchoolDb, so a test sees what is stored and
// not what the store reports. An unknown login gives an empty string.
std::string StoredHash(const std::string& address, const std::string& login) {
  auto db = OpenDatabase(address);
  DbStatement q(*db, "SELECT password_hash FROM students WHERE login = ?1");
  q.Bind(1, login);
  return q.Step() ? q.Text(0) : std::string();
}

TEST_P(SchoolDbTest, RefusesAdministrationThatCannotStand) {
  SchoolDb db(Address(), Fast());
  db.AddSchool(kSchool);
  db.AddStudent("kid1", "pw", {kSchool, "김하늘", 4, 1});
  db.SetGuest("guest", "guest-pass-13");

  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // Each case breaks one rule and keeps the rest valid, so the refusal comes from the rule it
  // names: number 2 in grade 4 is free, for example, and kid9 never exists. The literal "kid\x07"
  // "9" is split because a hex escape takes every hex digit that follows it.
  const Case cases[] = {
      {"duplicate school", [&] { db.AddSchool(kSchool); }},
      {"empty school name", [&] { db.AddSchool(""); }},
      {"control character", [&] { db.AddSchool("a\nb"); }},
      {"closing of unknown school", [&] { db.SetClosing("없는 학교", "09:00", "17:00"); }},
      {"one-digit hour", [&] { db.SetClosing(kSchool, "7:00", "17:00"); }},
      {"hour 24", [&] { db.SetClosing(kSchool, "09:00", "24:00"); }},
      {"minute 60", [&] { db.SetClosing(kSchool, "09:60", "17:00"); }},
      {"duplicate login", [&] { db.AddStudent("kid1", "pw", {kSchool, "다른", 4, 2}); }},
      {"login of the guest", [&] { db.AddStudent("guest", "pw", {kSchool, "다른", 4, 2}); }},
      {"student of unknown school", [&] { db.AddStudent("kid9", "pw", {"없는 학교", "다른", 4, 2}); }},
      {"grade 0", [&] { db.AddStudent("kid9", "pw", {kSchool, "다른", 0, 2}); }},
      {"grade 7", [&] { db.AddStudent("kid9", "pw", {kSchool, "다른", 7, 2}); }},
      {"number 0", [&] { db.AddStudent("kid9", "pw", {kSchool, "다른", 4, 0}); }},
      {"number taken in the grade", [&] { db.AddStudent("kid9", "pw", {kSchool, "다른", 4, 1}); }},
      {"login with a space", [&] { db.AddStudent("kid 9", "pw", {kSchool, "다른", 4, 2}); }},
      {"login with a tab", [&] { db.AddStudent("kid\t9", "pw", {kSchool, "다른", 4, 2}); }},
      {"login with a control character", [&] { db.AddStudent("kid\x07" "9", "pw", {kSchool, "다른", 4, 2}); }},
      {"guest login with a space", [&] { db.SetGuest("the guest", "guest-pass-13"); }},
      {"empty password", [&] { db.AddStudent("kid9", "", {kSchool, "다른", 4, 2}); }},
      {"guest login of a student", [&] { db.SetGuest("kid1", "pw"); }},
      {"report of unknown school", [&] { db.Report("없는 학교"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only an AdminError counts; an exception of an unrelated type fails the case.
    EXPECT_THROW(c.run(), AdminError);
  }
  // The two rows are kid1 and the guest. A third would mean that a refused call had still stored
  // something.
  EXPECT_EQ(db.Report().size(), 2u);
  // The same number in another grade is another child.
  EXPECT_NO_THROW(db.AddStudent("kid2", "pw", {kSchool, "다른", 5, 1}));
}

TEST_P(SchoolDbTest, KeepsOnlyHashesAndDigestsOfSecrets) {
  std::string uuid;
  {
    SchoolDb db(Address(), Fast());
    db.AddSchool(kSchool);
    db.AddStudent("kid1", "Very-Secret-Pw", {kSchool, "김하늘", 4, 1});
    uuid = db.Login("kid1", "Very-Secret-Pw").value();
    // Differs from the right password only in the case of its letters.
    EXPECT_FALSE(db.Login("kid1", "very-secret-pw"));
  }
  // With position 0, rfind can match only at the start, so this tests for a prefix.
  EXPECT_EQ(StoredHash(Address(), "kid1").rfind("$argon2id$", 0), 0u);
  {
    // The session is kept as digests only: nothing stored reads as its identifiers.
    auto raw = OpenDatabase(Address());
    // Only one login has succeeded, so the first row is its session and no ordering is needed.
    DbStatement q(*raw, "SELECT uuid_digest, user_digest FROM sessions");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Blob(0), Secrets::TokenDigest(uuid));
    EXPECT_EQ(q.Blob(1), Secrets::TokenDigest(Secrets::UserNoOf(uuid)));
  }
  // What follows looks at SQLite's journal mode and its files on disk, which the other backend
  // does not have.
  if (GetParam() != DbBackend::Sqlite) return;
  auto raw = OpenDatabase(Address());
  DbStatement mode(*raw, "PRAGMA journal_mode");
  ASSERT_TRUE(mode.Step());
  EXPECT_EQ(mode.Text(0), "wal");
  // In WAL mode a recent write may still be in the log and not yet in the main file, so both are
  // searched.
  for (const char* name : {"school.db", "school.db-wal"}) {
    std::string bytes = ReadAll(dir.Path() / name);
    EXPECT_EQ(bytes.find("Very-Secret-Pw"), std::string::npos) << name;
    EXPECT_EQ(bytes.find(uuid), std::string::npos) << name;
  }
}

TEST_P(SchoolDbTest, GuestPasswordCanBeChanged) {
  SchoolDb db(Address(), Fast());
  db.SetGuest("guest", "first-password");
  // A second call replaces the guest, login and password together: the old login stops working,
  // and the old password does not carry over to the new one.
  db.SetGuest("visitor", "second-password");
  EXPECT_FALSE(db.Login("guest", "first-password"));
  EXPECT_FALSE(db.Login("visitor", "first-password"));
  auto uuid = db.Login("visitor", "second-password");
  ASSERT_TRUE(uuid);
  EXPECT_TRUE(db.UserInfo(*uuid)->isGuest);
}

TEST_P(SchoolDbTest, SampleSeedFillsOnlyAFreshDatabase) {
  const std::string& path = Address();
  {
    SchoolDb db(path, Fast());
    EXPECT_TRUE(SeedSample(db, "guest", "guest-pass-13"));
    EXPECT_FALSE(SeedSample(db, "other", "other-pass"));
  }
  // Opened anew, so this refusal has to come from what is stored and not from anything the first
  // object remembered.
  SchoolDb db(path, Fast());
  EXPECT_FALSE(SeedSample(db, "other", "other-pass"));
  std::vector<StudentReport> rows = db.Report(kSampleSchool);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].login, "student1");
  EXPECT_EQ(rows[0].grade, 4);
  EXPECT_EQ(rows[0].number, 1);
  EXPECT_EQ(rows[1].login, "student2");
  EXPECT_EQ(rows[1].grade, 5);
  EXPECT_EQ(rows[1].number, 2);
  EXPECT_TRUE(db.Login("student1", "mossbrick1"));
  EXPECT_TRUE(db.Login("student2", "mossbrick2"));
  EXPECT_TRUE(db.Login("guest", "guest-pass-13"));
  // The refused seeds left no second guest behind, and the first guest still logs in.
  EXPECT_FALSE(db.Login("other", "other-pass"));
  auto info = db.UserInfo(*db.Login("student1", "mossbrick1"));
  EXPECT_FALSE(info->closingStart);
}

TEST_P(SchoolDbTest, HashWithOlderLimitsStillLogsInAndIsMadeAgain) {
  const std::string& file = Address();
  SchoolDb db(file, Fast());
  db.AddSchool(kSchool);
  db.AddStudent("kid1", "Old-Limits-Pw", {kSchool, "김하늘", 4, 1});
  // As if stored by an older server with other limits.
  const std::string old = Secrets::HashPassword("Old-Limits-Pw", 3, 16 * 1024);
  {
    // Changed behind the open SchoolDb, so the logins below must read the hash from the database
    // again.
    auto raw = OpenDatabase(file);
    DbStatement(*raw, "UPDATE students SET password_hash = ?1 WHERE login = 'kid1'").Bind(1, old).Run();
  }
  ASSERT_TRUE(Secrets::NeedsRehash(old, true));
  EXPECT_FALSE(db.Login("kid1", "wrong-password"));
  EXPECT_EQ(StoredHash(file, "kid1"), old);  // a failed login changes nothing
  // The hash can be made again only here, when a login has just supplied the right password in
  // plain text.
  EXPECT_TRUE(db.Login("kid1", "Old-Limits-Pw"));
  const std::string now = StoredHash(file, "kid1");
  EXPECT_NE(now, old);
  EXPECT_FALSE(Secrets::NeedsRehash(now, true));
  EXPECT_TRUE(db.Login("kid1", "Old-Limits-Pw"));
  // A hash made again with a fresh salt would differ as text, so equality shows that one with
  // current limits is left alone.
  EXPECT_EQ(StoredHash(file, "kid1"), now);
}

TEST(SecretsTest, PasswordHashCarriesTheInteractiveLimits) {
  const std::string hash = Secrets::HashPassword("some-password", false);
  // The closing $ is part of the prefix, so p=1 cannot match a longer number such as p=10.
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
  EXPECT_TRUE(Secrets::VerifyPassword(hash, "some-password"));
  EXPECT_FALSE(Secrets::NeedsRehash(hash, false));
}

TEST(SecretsTest, ConcurrentHashesStayWithinTheLimitAndAllFinish) {
  for (const int limit : {1, 2}) {
    Secrets::SetConcurrentHashLimit(limit);
    std::vector<std::thread> threads;
    std::atomic<int> verified{0};
    // Four threads with three passwords each give the 12 verifications expected below. The lambda
    // takes t by value because the loop changes it while earlier threads are still running.
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&verified, t] {
        for (int i = 0; i < 3; ++i) {
          const std::string password = "pw-" + std::to_string(t) + "-" + std::to_string(i);
          if (Secrets::VerifyPassword(Secrets::HashPassword(password, true), password)) ++verified;
        }
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(verified.load(), 12) << "limit " << limit;
    // The peak need not reach the limit, since the threads may happen not to overlap; it must only
    // be at least 1 and never above it.
    EXPECT_GE(Secrets::PeakConcurrentHashes(), 1);
    EXPECT_LE(Secrets::PeakConcurrentHashes(), limit);
  }
  // The limit outlives this test, so it is set back for others in the same process.
  Secrets::SetConcurrentHashLimit(0);
}

} // namespace
} // namespace MbServer::Test
