// The teachers' pages under /teacher/ against a real server: sessions, own school only, form
// tokens, escaping, the session's end, the sign-in slow-down and what the pages show.

#include <regex>

#include "server/teacher_site.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

constexpr const char* kTeacherPw = "sun-teacher-pw";

class TeacherSiteTest : public BackendServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    _server->Teachers().AddTeacher(kSchool, "sun", kTeacherPw);
    _server->Teachers().AddTeacher("달빛 초등학교", "moon", "moon-teacher-pw");
  }

  struct Browser {
    std::string cookie; // "mb_teacher=..."
    std::string csrf;
  };

  httplib::Headers With(const Browser& b) { return b.cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", b.cookie}}; }

  httplib::Result Get(const std::string& path, const Browser& b = {}) { return _client->Get(path.c_str(), With(b)); }

  httplib::Result PostForm(const std::string& path, const std::string& form, const Browser& b = {},
                           httplib::Headers extra = {}) {
    httplib::Headers headers = With(b);
    headers.insert(extra.begin(), extra.end());
    return _client->Post(path.c_str(), headers, form, "application/x-www-form-urlencoded");
  }

  // Signs in and reads the form token from the overview.
  Browser SignIn(const std::string& login, const std::string& pw) {
    Browser b;
    auto res = PostForm("/teacher/login", "login=" + login + "&password=" + pw);
    EXPECT_TRUE(res);
    if (!res) return b;
    EXPECT_EQ(res->status, 303) << res->body;
    std::string set = res->get_header_value("Set-Cookie");
    b.cookie = set.substr(0, set.find(';'));
    auto page = Get("/teacher/", b);
    std::smatch m;
    if (page && std::regex_search(page->body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""))) b.csrf = m[1];
    return b;
  }

  std::optional<std::string> KidClosingStart() {
    auto info = _server->Db().UserInfo(*_server->Db().Login("kid1", "pw-one"));
    return info->closingStart;
  }
};

TEST_P(TeacherSiteTest, SignInGivesAStrictCookieAndEveryPageItsHeaders) {
  // Without a session every page leads to the sign-in.
  for (const char* path : {"/teacher/", "/teacher/student/1", "/teacher/class.csv"}) {
    SCOPED_TRACE(path);
    auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/teacher/login");
  }
  auto res = PostForm("/teacher/login", std::string("login=sun&password=") + kTeacherPw);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 303);
  std::string cookie = res->get_header_value("Set-Cookie");
  EXPECT_TRUE(std::regex_search(cookie, std::regex("^mb_teacher=[0-9a-f]{32}; Path=/teacher/; Max-Age=28800; HttpOnly; SameSite=Strict$")))
      << cookie;

  Browser b = SignIn("sun", kTeacherPw);
  ASSERT_FALSE(b.csrf.empty());
  EXPECT_NE(b.cookie.substr(11), b.csrf) << "the form token is not the cookie";
  for (const char* path : {"/teacher/", "/teacher/login", "/teacher/nowhere"}) {
    SCOPED_TRACE(path);
    auto page = Get(path, b);
    ASSERT_TRUE(page);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "same-origin");
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  }
  EXPECT_EQ(Get("/teacher/nowhere", b)->status, 404);
  EXPECT_EQ(Get("/teacher/login", b)->status, 303) << "a signed-in teacher goes on to the class";
}

TEST_P(TeacherSiteTest, ATeacherSeesTheirOwnSchoolOnly) {
  Browser sun = SignIn("sun", kTeacherPw);
  auto overview = Get("/teacher/", sun);
  ASSERT_TRUE(overview);
  EXPECT_NE(overview->body.find("김하늘"), std::string::npos);
  EXPECT_NE(overview->body.find("이바다"), std::string::npos);
  EXPECT_EQ(overview->body.find("박별"), std::string::npos);
  EXPECT_EQ(Get("/teacher/class.csv", sun)->body.find("박별"), std::string::npos);

  // Every student number: the two of this school open, the other school's reads as missing.
  int open = 0;
  for (int id = 1; id <= 8; ++id) {
    auto page = Get("/teacher/student/" + std::to_string(id), sun);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("박별"), std::string::npos) << id;
    if (page->status == 200) ++open;
    else EXPECT_EQ(page->status, 404);
  }
  EXPECT_EQ(open, 2);

  // The other school's teacher: the other way round, and the closing period there is theirs.
  Browser moon = SignIn("moon", "moon-teacher-pw");
  auto theirs = Get("/teacher/", moon);
  EXPECT_NE(theirs->body.find("박별"), std::string::npos);
  EXPECT_EQ(theirs->body.find("김하늘"), std::string::npos);
  EXPECT_NE(theirs->body.find("22:00"), std::string::npos);
  ASSERT_EQ(PostForm("/teacher/closing", "csrf=" + moon.csrf + "&start=20:00&end=06:00", moon)->status, 303);
  EXPECT_FALSE(KidClosingStart()) << "the change stays in the teacher's own school";
}

TEST_P(TeacherSiteTest, ChangingFormsNeedTheirSessionsToken) {
  Browser sun = SignIn("sun", kTeacherPw);
  Browser other = SignIn("sun", kTeacherPw); // a second session of the same teacher
  ASSERT_NE(sun.csrf, other.csrf);
  struct Case {
    const char* name;
    std::string form;
    httplib::Headers extra;
  };
  const std::vector<Case> cases = {
      {"no token", "start=21:00&end=07:00", {}},
      {"empty token", "csrf=&start=21:00&end=07:00", {}},
      {"wrong token", "csrf=00000000000000000000000000000000&start=21:00&end=07:00", {}},
      {"another session's token", "csrf=" + other.csrf + "&start=21:00&end=07:00", {}},
      {"from another site", "csrf=" + sun.csrf + "&start=21:00&end=07:00", {{"Origin", "http://evil.example"}}},
      {"marked cross-site", "csrf=" + sun.csrf + "&start=21:00&end=07:00", {{"Sec-Fetch-Site", "cross-site"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = PostForm("/teacher/closing", c.form, sun, c.extra);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_FALSE(KidClosingStart());
  }
  EXPECT_EQ(PostForm("/teacher/logout", "", sun)->status, 403) << "signing out is a change too";
  EXPECT_EQ(Get("/teacher/", sun)->status, 200);

  // Bad times get the overview again with the reason; the same rule as the command line.
  auto bad = PostForm("/teacher/closing", "csrf=" + sun.csrf + "&start=7:00&end=09:00", sun);
  EXPECT_EQ(bad->status, 400);
  EXPECT_NE(bad->body.find("두 자리씩"), std::string::npos);
  EXPECT_FALSE(KidClosingStart());

  auto good = PostForm("/teacher/closing", "csrf=" + sun.csrf + "&start=21:00&end=07:00", sun,
                       {{"Origin", "http://127.0.0.1:" + std::to_string(_server->Port())}});
  ASSERT_EQ(good->status, 303);
  EXPECT_EQ(KidClosingStart(), "21:00");
  EXPECT_NE(Get("/teacher/?saved=closing", sun)->body.find("매일 21:00부터 07:00까지"), std::string::npos);
  ASSERT_EQ(PostForm("/teacher/closing", "csrf=" + sun.csrf + "&clear=1", sun)->status, 303);
  EXPECT_FALSE(KidClosingStart());
}

TEST_P(TeacherSiteTest, HostileNamesAreEscapedEverywhere) {
  const std::string hostile = "<script>alert(\"x\")</script>&'";
  _server->Db().AddStudent("kid3", "pw-three", {kSchool, hostile, 4, 3});
  _server->Db().AddStudent("kid4", "pw-four", {kSchool, "=HYPERLINK(\"http://evil\")", 4, 4});
  Browser sun = SignIn("sun", kTeacherPw);
  auto overview = Get("/teacher/", sun);
  EXPECT_EQ(overview->body.find("<script"), std::string::npos);
  EXPECT_NE(overview->body.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;"), std::string::npos);
  for (int id = 1; id <= 8; ++id) {
    auto page = Get("/teacher/student/" + std::to_string(id), sun);
    if (page->status == 200) {
      EXPECT_EQ(page->body.find("<script"), std::string::npos) << id;
    }
  }
  // A login id typed into the sign-in comes back in the form's field, escaped.
  auto refused = PostForm("/teacher/login", "login=%22%3E%3Cscript%3E&password=x");
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->body.find("\"><script>"), std::string::npos);
  EXPECT_NE(refused->body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);

  auto csv = Get("/teacher/class.csv", sun);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(csv->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
  EXPECT_EQ(csv->body.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(csv->body.find("\"'=HYPERLINK(\"\"http://evil\"\")\""), std::string::npos) << csv->body;
}

TEST_P(TeacherSiteTest, SessionsEndAfterEightHoursAtSignOutAndWithTheTeacher) {
  Browser early = SignIn("sun", kTeacherPw);
  Advance(7 * 3600);
  Browser later = SignIn("sun", kTeacherPw);
  EXPECT_EQ(Get("/teacher/", early)->status, 200);
  Advance(3600);
  EXPECT_EQ(Get("/teacher/", early)->status, 303) << "eight hours after sign-in, whatever happened since";
  EXPECT_EQ(Get("/teacher/", later)->status, 200);

  auto out = PostForm("/teacher/logout", "csrf=" + later.csrf, later);
  ASSERT_EQ(out->status, 303);
  EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(Get("/teacher/", later)->status, 303) << "the old cookie, replayed, opens nothing";

  Browser again = SignIn("sun", kTeacherPw);
  _server->Teachers().RemoveTeacher("sun");
  EXPECT_EQ(Get("/teacher/", again)->status, 303);
  EXPECT_EQ(PostForm("/teacher/login", std::string("login=sun&password=") + kTeacherPw)->status, 401);
}

TEST_P(TeacherSiteTest, FailedSignInsSlowDownPerAccountAndPerAddress) {
  auto attempt = [&](const std::string& login, const std::string& pw) {
    return PostForm("/teacher/login", "login=" + login + "&password=" + pw)->status;
  };
  int failures = 0;
  while (attempt("sun", "guess" + std::to_string(failures)) == 401) ASSERT_LT(++failures, 10);
  EXPECT_EQ(failures, TeacherSite::kSignInLimits.freeFailuresPerLogin) << "a few tries are free";
  // Now even the right password waits; the wait doubles with each further failure.
  auto held = PostForm("/teacher/login", std::string("login=sun&password=") + kTeacherPw);
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(held->get_header_value("Retry-After"), "1");
  Advance(1);
  EXPECT_EQ(attempt("sun", "guess-again"), 401);
  EXPECT_EQ(attempt("sun", kTeacherPw), 429);
  EXPECT_EQ(attempt("moon", "moon-teacher-pw"), 303) << "another account is not held back";
  Advance(2);
  EXPECT_EQ(attempt("sun", kTeacherPw), 303);
  EXPECT_EQ(attempt("sun", "wrong"), 401) << "a right password starts the account afresh";

  // Guessing across many login ids from one address is held back too.
  for (int i = 0; attempt("nobody" + std::to_string(i), "x") == 401; ++i) ASSERT_LT(i, 20);
  EXPECT_EQ(attempt("moon", "moon-teacher-pw"), 429);

  std::string log = Log();
  EXPECT_NE(log.find("teacher sign-in refused for \"sun\""), std::string::npos);
  EXPECT_NE(log.find("held back"), std::string::npos);
  for (const char* secret : {kTeacherPw, "moon-teacher-pw", "guess0", "mb_teacher="}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_P(TeacherSiteTest, PagesShowWhatTheClassPlayed) {
  _server->Db().SetGuest("guest", "guest-pass-13", kSchool);
  Session kid = LoginAs("kid1", "pw-one");
  ASSERT_EQ(Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&grade=4&stageNum=2&level=0")["code"], 1);
  ASSERT_EQ(Post("game/prog/save", "userNo=" + kid.userNo + "&gameNo=13&grade=4&stageNum=3&level=0")["code"], 1);
  std::string over = "userNo=" + kid.userNo + "&gameNo=13&uuid=" + kid.uuid;
  ASSERT_EQ(Post("game/over", over)["code"], 1);
  Advance(12 * 60);
  ASSERT_EQ(Post("game/over", over)["code"], 1);
  ChildRecord record;
  record.blocks = {20, 50, 15, 15};
  record.pieces = {"Chair_0", "Desk_0", "Bed_0"};
  record.placed = {{"Desk_0", 4, 4, 1}};
  record.score = 1340;
  ASSERT_EQ(_server->Db().SaveRecord(kid.userNo, kid.uuid, 0, record).status, RecordStatus::Ok);
  Session guest = LoginAs("guest", "guest-pass-13");
  ASSERT_EQ(Post("game/over", "userNo=" + guest.userNo + "&gameNo=13&uuid=" + guest.uuid)["code"], 1);

  Browser sun = SignIn("sun", kTeacherPw);
  std::string overview = Get("/teacher/", sun)->body;
  std::smatch row;
  ASSERT_TRUE(std::regex_search(overview, row, std::regex("<tr>\\s*<td class=\"num\">1</td>[\\s\\S]*?</tr>")));
  std::string kidRow = row.str();
  EXPECT_NE(kidRow.find("4학년 3단계"), std::string::npos);
  EXPECT_NE(kidRow.find("<span class=\"cell on\" title=\"4학년 2단계\">"), std::string::npos);
  EXPECT_NE(kidRow.find("<span class=\"cell off\" title=\"4학년 1단계\">"), std::string::npos);
  EXPECT_NE(kidRow.find(">12분<"), std::string::npos);
  EXPECT_NE(kidRow.find(">20 / 50 / 15 / 15</td>\n<td class=\"num\">3</td>\n<td class=\"num\">1340</td>"), std::string::npos)
      << kidRow;
  ASSERT_TRUE(std::regex_search(overview, row, std::regex("<tr>\\s*<td class=\"num\">2</td>[\\s\\S]*?</tr>")));
  EXPECT_NE(row.str().find(">-</td>\n<td class=\"num\">-</td>\n<td class=\"num\">-</td>"), std::string::npos)
      << "a child without a record yet: " << row.str();
  EXPECT_NE(overview.find("아이디 <b>guest</b>"), std::string::npos) << "the guest's use, now that it is this school's";

  std::smatch link;
  ASSERT_TRUE(std::regex_search(kidRow, link, std::regex("/teacher/student/(\\d+)")));
  std::string page = Get(link.str(), sun)->body;
  const std::regex bar("<rect class=\"bar\"");
  std::ptrdiff_t bars = std::distance(std::sregex_iterator(page.begin(), page.end(), bar), std::sregex_iterator());
  EXPECT_EQ(bars, 14);
  EXPECT_NE(page.find(": 12분</title>"), std::string::npos);
  size_t first = page.find("2단계</td>"), second = page.find("3단계</td>");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second) << "saves in time order";
  EXPECT_NE(page.find("<dd id=\"blocks\">20 / 50 / 15 / 15</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dd id=\"pieces\">3</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dd id=\"score\">1340</dd>"), std::string::npos);

  std::string csv = Get("/teacher/class.csv", sun)->body;
  EXPECT_NE(csv.find("\"1\",\"김하늘\",\"kid1\",\"4\",\"4학년 3단계\",\"2\",\"\",\"2 3\",\"\",\"\",\"20 / 50 / 15 / 15\",\"3\",\"1340\",\"12\",\"12\""), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\"2\",\"이바다\",\"kid2\",\"5\",\"\",\"0\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"0\",\"0\""), std::string::npos)
      << csv;
}

MB_ON_BOTH_BACKENDS(TeacherSiteTest);

} // namespace
} // namespace MbServer::Test
