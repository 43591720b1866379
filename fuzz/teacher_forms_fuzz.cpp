// The forms of the teachers' pages, posted by a browser with whatever it holds: sign-in, sign-out
// and the closing period, with and without the session's cookie, form token and origin, against
// a real school server on loopback. Every post is answered with a page or a redirect (never a
// server failure), and the site goes on serving the signed-in teacher afterwards.
// Input: the first byte picks the form and the headers sent with it; the rest is the form body,
// in which "@csrf@" stands for the session's real form token.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/school_server.h"

namespace {

std::atomic<std::int64_t> s_now{1'800'000'000};
std::unique_ptr<MbServer::SchoolServer> s_server;
std::unique_ptr<httplib::Client> s_client;
std::string s_cookie, s_csrf;
int s_sessionUses = 0;

void SignIn() {
  s_cookie.clear();
  s_csrf.clear();
  auto res = s_client->Post("/teacher/login", "login=sun&password=sun-teacher-pw", "application/x-www-form-urlencoded");
  if (!res || res->status != 303) __builtin_trap();
  const std::string set = res->get_header_value("Set-Cookie");
  s_cookie = set.substr(0, set.find(';'));
  auto page = s_client->Get("/teacher/", {{"Cookie", s_cookie}});
  std::smatch m;
  if (!page || !std::regex_search(page->body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""))) __builtin_trap();
  s_csrf = m[1];
  s_sessionUses = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MbServer::ServerOptions options;
  options.dbPath = (FuzzSupport::Scratch() / "school.db").string();
  options.threads = 2;
  options.db.fastHashForTests = true;
  options.db.clock = [] { return s_now.load(); };
  s_server = MbServer::SchoolServer::Start(options);
  if (!s_server) __builtin_trap();
  MbServer::SchoolDb& db = s_server->Db();
  db.AddSchool("햇살 초등학교");
  db.AddStudent("kid1", "pw-one", {"햇살 초등학교", "김하늘", 4, 1});
  s_server->Teachers().AddTeacher("햇살 초등학교", "sun", "sun-teacher-pw");
  s_client = std::make_unique<httplib::Client>("127.0.0.1", s_server->Port());
  s_client->set_read_timeout(10, 0);
  std::atexit([] {
    s_client.reset();
    s_server.reset();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Time moves on between posts, so failed sign-ins never hold the next ones back for long; the
  // session is renewed well before its eight hours are up.
  s_now += 20 * 60;
  if (s_cookie.empty() || ++s_sessionUses > 12) SignIn();

  const std::uint8_t pick = data[0];
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t at = body.find("@csrf@"); at != std::string::npos; at = body.find("@csrf@", at + s_csrf.size()))
    body.replace(at, 6, s_csrf);
  static const char* kPaths[] = {"/teacher/login", "/teacher/closing", "/teacher/logout", "/teacher/closing"};
  const std::string path = kPaths[pick % 4];
  httplib::Headers headers;
  if (!(pick & 0x10)) headers.emplace("Cookie", s_cookie);
  if (pick & 0x20) headers.emplace("Origin", pick & 0x40 ? "http://elsewhere.example" : "http://127.0.0.1:" + std::to_string(s_server->Port()));
  if (pick & 0x80) headers.emplace("Sec-Fetch-Site", "cross-site");
  auto res = s_client->Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
  if (!res || res->status >= 500) __builtin_trap();
  if (path == "/teacher/logout" || path == "/teacher/login") s_cookie.clear();

  // The site still serves the teacher.
  if (!s_cookie.empty()) {
    auto page = s_client->Get("/teacher/", {{"Cookie", s_cookie}});
    if (!page || page->status != 200) __builtin_trap();
  }
  return 0;
}
