// The school server against hostile clients on 127.0.0.0/8: bodies it must not read, clients
// that trickle or hoard connections, password guessing, and a database locked by another writer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/game_api.h"
#include "server/school_db.h"
#include "server/sqlite_db.h"
#include "server/tls.h"
#include "tests/server/server_fixture.h"

namespace MbServer::Test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool AnswerComplete(const std::string& got);

// A raw TCP connection from a chosen loopback address, for requests no well-behaved client sends.
class RawClient {
public:
  RawClient(int port, const std::string& from = "127.0.0.1") {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    timeval t{2, 0};
    setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  }
  ~RawClient() {
    if (_fd >= 0) ::close(_fd);
  }
  bool Connected() const { return _connected; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Sends `chunk` again and again until the server stops taking it or `limit` bytes went out;
  // returns how many bytes it took.
  size_t Flood(const std::string& chunk, size_t limit) {
    size_t sent = 0;
    while (sent < limit && Send(chunk)) sent += chunk.size();
    return sent;
  }
  // What arrives within the time (until the server closes or stays quiet for it).
  std::string Receive(int milliseconds = 3000) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[4096];
      ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
      if (AnswerComplete(got)) break;
    }
    return got;
  }
  // True once the server has closed the connection (end of stream or reset) within the time.
  bool ClosedByServer(int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[512];
      const ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
    }
  }
  // True when the server has already answered or closed the connection, without waiting: a
  // connection the server still holds open in silence has nothing to read.
  bool AnsweredOrClosed() {
    pollfd p{_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  int Fd() const { return _fd; }

private:
  int _fd = -1;
  bool _connected = false;
};

// Whether an answer's head and its Content-Length's worth of body have arrived.
bool AnswerComplete(const std::string& got) {
  const size_t end = got.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const size_t at = got.find("Content-Length: ");
  const size_t length = at == std::string::npos || at > end ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10);
  return got.size() >= end + 4 + length;
}

int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

std::string LoginHead(const std::string& extra) {
  return "POST /api/game/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra +
         "\r\n";
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

class HostileClientTest : public ServerFixture {
protected:
  int Port() const { return _server->Port(); }
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string all = Log();
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }
};

TEST_F(HostileClientTest, BodiesAreRefusedFromTheHeadBeforeAnyOfThemIsRead) {
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"chunked and compressed", LoginHead("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"), 415},
      {"chunked", LoginHead("Transfer-Encoding: chunked\r\n"), 411},
      {"compressed with a length", LoginHead("Content-Encoding: gzip\r\nContent-Length: 20\r\n"), 415},
      {"a length over the cap", LoginHead("Content-Length: 1073741824\r\n"), 413},
      {"no length", LoginHead(""), 411},
      {"two different lengths", LoginHead("Content-Length: 10\r\nContent-Length: 11\r\n"), 400},
      {"a length that is not a number", LoginHead("Content-Length: 1e3\r\n"), 400},
      {"too many header lines", LoginHead([] {
         std::string many;
         for (int i = 0; i < 100; ++i) many += "X-Filler-" + std::to_string(i) + ": x\r\n";
         return many + "Content-Length: 0\r\n";
       }()),
       431},
      {"one header line larger than the head's cap", LoginHead("X-Big: " + std::string(20000, 'a') + "\r\n"), 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(c.head));
    // Refused from the head: a server that waited for a body would end with its request deadline
    // instead, and answer nothing or 408.
    EXPECT_EQ(StatusOf(client.Receive(20000)), c.status);
    // Whatever body follows is not read: the connection ends after a little of it.
    EXPECT_LT(client.Flood(std::string(64 * 1024, 'z'), 64u << 20), 32u << 20);
  }
  // Two million headers never end a head: the connection is dropped long before.
  RawClient headers(Port());
  ASSERT_TRUE(headers.Send("POST /api/game/login HTTP/1.1\r\n"));
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "X-Header: " + std::string(188, 'h') + "\r\n";
  EXPECT_LT(headers.Flood(lines, 400u << 20), 32u << 20);

  // The server goes on serving; a well-formed login with a length is answered.
  LoginAs("kid1", "pw-one");
}

TEST_F(HostileClientTest, TricklingClientsNeitherHoldTheWorkersNorStayOpen) {
  // Each of 200 connections from 127.0.0.2 and up sends its head one byte at a time.
  const std::string head = LoginHead("Content-Length: 40\r\n");
  std::vector<std::unique_ptr<RawClient>> trickles;
  for (int i = 0; i < 200; ++i) {
    trickles.push_back(std::make_unique<RawClient>(Port(), "127.0.0." + std::to_string(2 + i)));
    ASSERT_TRUE(trickles.back()->Connected()) << i;
  }
  const auto opened = Clock::now();
  size_t sent = 0;
  auto trickle = [&] {
    for (auto& t : trickles) t->Send(head.substr(sent % head.size(), 1));
    ++sent;
  };
  trickle();
  // While they trickle, a child's login from 127.0.0.1 is answered: it does not wait for the
  // trickling connections to be dropped at their deadline, since all of them are still open then.
  int openAtAnswer = 0;
  std::thread login([&] {
    json answer = Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one");
    EXPECT_EQ(answer.value("code", 0), 1);
    for (auto& t : trickles) openAtAnswer += !t->AnsweredOrClosed();
  });
  for (int round = 0; round < 4; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    trickle();
  }
  login.join();
  EXPECT_EQ(openAtAnswer, 200);

  // Past the request deadline (5 s) every trickling connection has been closed, though it still
  // sends; the wait leaves room for a busy machine.
  int closed = 0;
  for (auto& t : trickles) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(opened + std::chrono::seconds(15) - Clock::now());
    t->Send("x");
    if (t->ClosedByServer(static_cast<int>(std::max<long long>(left.count(), 1)))) ++closed;
  }
  EXPECT_EQ(closed, 200);
}

class ConnectionCapTest : public HostileClientTest {
protected:
  void Adjust(ServerOptions& options) override {
    options.limits.maxConnectionsPerAddress = 4;
  }
};

TEST_F(ConnectionCapTest, OneAddressCannotHoardConnections) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawClient>(Port(), "127.0.0.3"));
  // Connections are counted when the server takes them; a request answered on each makes sure
  // all four were taken before the fifth comes.
  const std::string form = "gameNo=13";
  for (auto& h : held) {
    ASSERT_TRUE(h->Send(LoginHead("Content-Length: " + std::to_string(form.size()) + "\r\n") + form));
    const std::string got = h->Receive();
    EXPECT_EQ(StatusOf(got), 200) << got;
  }
  RawClient fifth(Port(), "127.0.0.3");
  const std::string refused = fifth.Receive();
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  // Other addresses are not affected, and a freed place can be taken again.
  LoginAs("kid1", "pw-one");
  held.pop_back();
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    RawClient again(Port(), "127.0.0.3");
    again.Send(LoginHead("Content-Length: " + std::to_string(form.size()) + "\r\n") + form);
    served = StatusOf(again.Receive()) == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
}

TEST_F(HostileClientTest, RepeatedFailuresSlowDownButNeverLockOut) {
  const std::string wrong = "gameNo=13&loginId=kid1&loginPw=guess";
  int checked = 0;
  int heldBack = 0;
  for (int i = 0; i < 200; ++i) {
    json answer = Post("game/login", wrong);
    if (answer["error"] == ErrorText::kBadLogin) ++checked;
    if (answer["error"] == ErrorText::kTooManyTries) ++heldBack;
  }
  // Only the first few guesses were checked at all.
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(heldBack, 195);
  // The right password waits its turn too, and works once the wait is over.
  EXPECT_EQ(Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one")["error"], ErrorText::kTooManyTries);
  Advance(1);
  EXPECT_EQ(Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one")["code"], 1);
  // Other children of the same address were never slowed by one child's failures.
  LoginAs("kid2", "pw-two");
  // The waits grow with further failures up to a minute; past the wait the right password works.
  for (int i = 0; i < 12; ++i) {
    Post("game/login", wrong);
    Advance(60);
  }
  EXPECT_EQ(Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one")["code"], 1);
}

TEST_F(HostileClientTest, ManyFailuresFromOneAddressSlowOnlyThatAddress) {
  // A classroom's mistakes stay under the address's allowance ...
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Post("game/login", "gameNo=13&loginId=nobody" + std::to_string(i) + "&loginPw=x")["error"], ErrorText::kBadLogin);
  }
  // ... a spray of guesses past it holds that address back ...
  EXPECT_EQ(Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one")["error"], ErrorText::kTooManyTries);
  // ... while a child behind another address logs in.
  const std::string form = "gameNo=13&loginId=kid2&loginPw=pw-two";
  RawClient other(Port(), "127.0.0.9");
  other.Send(LoginHead("Content-Length: " + std::to_string(form.size()) + "\r\n") + form);
  const std::string answer = other.Receive();
  EXPECT_EQ(StatusOf(answer), 200);
  EXPECT_NE(answer.find("\"code\":1"), std::string::npos);
  Advance(2);
  EXPECT_EQ(Post("game/login", "gameNo=13&loginId=kid1&loginPw=pw-one")["code"], 1);
}

TEST_F(HostileClientTest, LoggedLoginsAreCutBetweenCharacters) {
  std::string id;
  for (int i = 0; i < 30; ++i) id += "가"; // 90 bytes: the cut at 64 falls inside a character
  std::string encoded;
  for (unsigned char c : id) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    encoded += hex;
  }
  Post("game/login", "gameNo=13&loginId=" + encoded + "&loginPw=x");
  bool seen = false;
  for (const std::string& line : LogLines()) {
    EXPECT_TRUE(IsValidUtf8(line)) << line;
    if (line.find("login refused") != std::string::npos) {
      seen = true;
      EXPECT_NE(line.find(id.substr(0, 63)), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(seen);
}

// An unknown login must cost what a known one does: it verifies the password against a hash made
// with the same limits as the stored ones. Checked through what is verified, not by the clock
// (bench_school_server compares the times).
TEST(LoginTiming, AnUnknownLoginVerifiesAgainstAHashWithTheStoredLimits) {
  TempDir dir;
  std::vector<std::string> verified;
  SchoolDb::Options options; // real Argon2id limits
  options.onVerify = [&](const std::string& hash) { verified.push_back(hash); };
  SchoolDb db((dir.Path() / "school.db").string(), options);
  db.AddSchool(kSchool);
  db.AddStudent("kid1", "pw-one", {kSchool, "김하늘", 4, 1});
  // The limits of an Argon2id hash in text form: "$argon2id$v=19$m=...,t=...,p=...$salt$digest".
  auto limits = [](const std::string& hash) {
    std::size_t cut = hash.find('$', hash.find("m="));
    return hash.substr(0, cut);
  };

  EXPECT_FALSE(db.Login("kid1", "wrong"));
  ASSERT_EQ(verified.size(), 1u);
  const std::string stored = verified[0];
  EXPECT_NE(stored.find("m=19456,t=2,p=1"), std::string::npos) << stored;

  for (const char* password : {"wrong", "pw-one", ""}) {
    verified.clear();
    EXPECT_FALSE(db.Login("nobody", password));
    ASSERT_EQ(verified.size(), 1u) << password;
    EXPECT_EQ(limits(verified[0]), limits(stored)) << verified[0];
    EXPECT_NE(verified[0], stored);
  }
  // A right password goes through the same single verification.
  verified.clear();
  EXPECT_TRUE(db.Login("kid1", "pw-one"));
  EXPECT_EQ(verified, std::vector<std::string>{stored});
}

class LockedDatabaseTest : public HostileClientTest {
protected:
  void Adjust(ServerOptions& options) override {
    options.db.busyTimeoutMilliseconds = 100;
    options.db.saveRetryMilliseconds = 600;
    options.db.onSaveBusy = [this] {
      ++_busyTries;
      if (_onBusy) _onBusy();
    };
  }
  std::atomic<int> _busyTries{0};
  std::function<void()> _onBusy;
};

TEST_F(LockedDatabaseTest, ASaveMeetingALockedDatabaseIsRetriedThenAnswered503) {
  Session kid = LoginAs("kid1", "pw-one");
  const std::string save = "userNo=" + kid.userNo + "&gameNo=13&grade=4&stageNum=2&level=0";
  const std::string path = (_dir.Path() / "school.db").string();
  {
    // Another writer holds the database for longer than the server waits.
    SqliteDb other(path);
    other.Exec("BEGIN IMMEDIATE");
    const auto start = Clock::now();
    auto res = _client->Post("/api/game/prog/save", save, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(json::parse(res->body, nullptr, false).value("status", 0), 503);
    EXPECT_GE(_busyTries.load(), 1);
    // It gives up well within the game's time-out for one try.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    other.Exec("ROLLBACK");
  }
  {
    // A writer that finishes while the server is trying again delays the save but does not lose it:
    // it lets go as soon as the server has met it once.
    SqliteDb other(path);
    other.Exec("BEGIN IMMEDIATE");
    _busyTries = 0;
    _onBusy = [&] {
      if (_busyTries == 1) other.Exec("COMMIT");
    };
    auto res = _client->Post("/api/game/prog/save", save, "application/x-www-form-urlencoded");
    _onBusy = nullptr;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body, nullptr, false).value("code", 0), 1);
    EXPECT_EQ(_busyTries.load(), 1);
  }
  // Only the stored save counts.
  std::vector<StudentReport> report = _server->Db().Report(kSchool);
  ASSERT_EQ(report.front().login, "kid1");
  EXPECT_EQ(report.front().saves, 1);
}

class TlsHostileClientTest : public HostileClientTest {
protected:
  void Adjust(ServerOptions& options) override {
    _ca = (_dir.Path() / "ca.pem").string();
    const std::string caKey = (_dir.Path() / "ca.key").string();
    const std::string cert = (_dir.Path() / "server.pem").string(), key = (_dir.Path() / "server.key").string();
    Tls::MakeAuthority(_ca, caKey, "test", -3600, 86400);
    Tls::IssueServerCertificate(_ca, caKey, cert, key, {"127.0.0.1"}, -3600, 86400);
    options.tlsCertFile = cert;
    options.tlsKeyFile = key;
  }
  std::string _ca;
};

TEST_F(TlsHostileClientTest, StalledHandshakesNeitherHoldTheWorkersNorStayOpen) {
  ASSERT_TRUE(_server->IsTls());
  // Connections from 127.0.0.2 and up that begin a handshake and go quiet.
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 50; ++i) {
    stalled.push_back(std::make_unique<RawClient>(Port(), "127.0.0." + std::to_string(2 + i)));
    stalled.back()->Send(std::string(1, '\x16'));
  }
  const auto opened = Clock::now();
  httplib::Client https("https://127.0.0.1:" + std::to_string(Port()));
  https.set_ca_cert_path(_ca.c_str());
  https.enable_server_certificate_verification(true);
  auto res = https.Post("/api/game/login", "gameNo=13&loginId=kid1&loginPw=pw-one", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body, nullptr, false).value("code", 0), 1);
  // Answered while every stalled handshake is still open, so it did not wait for them to be dropped.
  int openAtAnswer = 0;
  for (auto& s : stalled) openAtAnswer += !s->AnsweredOrClosed();
  EXPECT_EQ(openAtAnswer, 50);
  // A chunked body is refused over TLS as well, from its head.
  httplib::Headers chunked = {{"Transfer-Encoding", "chunked"}};
  auto refused = https.Post("/api/game/login", chunked, std::string(100, 'a'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 411);
  int closed = 0;
  for (auto& s : stalled) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(opened + std::chrono::seconds(15) - Clock::now());
    if (s->ClosedByServer(static_cast<int>(std::max<long long>(left.count(), 1)))) ++closed;
  }
  EXPECT_EQ(closed, 50);
}

} // namespace
} // namespace MbServer::Test
