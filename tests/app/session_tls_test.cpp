// The session over HTTPS: the game against the classroom server's `serve` with the authority
// file it prints, and certificates the game must refuse.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/embedded_server.h"
#include "engine/core/log.h"
#include "game/server/mb_server_settings.h"
#include "server/sample_seed.h"
#include "server/school_server.h"
#include "server/tls.h"
#include "tests/game/server/session_fixture.h"
#include "tests/server/serve_process.h"

using namespace Kavo::Mossbrick;

namespace {

// Runs the login over real HTTPS, first against a separate server process whose authority file the
// game is told to trust, then against in-process servers whose certificates must fail. The good
// path seeds a database, reads the authority path and port from the server's output, and only then
// sets up the game. The refusal path configures the network layer directly and checks the log for
// the cause.
class TlsSessionTest : public MbTest::SessionFixture {
 protected:
  void TearDown() override {
    // The game shuts down before the base fixture cleans up, and the variable is cleared so a
    // later test in this process does not inherit the authority path.
    MbAppShutdown();
    ::unsetenv(MbServerSettings::kEnvServerCaFile);
    SessionFixture::TearDown();
  }
  std::string File(const std::string& name) const { return (_dir / name).string(); }
  // Login is sent only once the first step has filled uuid; false means one of the two waits ran
  // out.
  bool GuestLogin() {
    NetworkManager::AndroidLogin(true);
    if (!Pump([] { return !NetworkManager::uuid.empty(); })) return false;
    NetworkManager::Login();
    return Pump([] { return NetworkManager::isLogin; });
  }
};

TEST_F(TlsSessionTest, GamePlaysAgainstServeWithTheAuthorityItPrints) {
  auto shipped = MbServerSettings::LoadFile(MbServerSettings::DefaultFile(), nullptr);
  ASSERT_TRUE(shipped.has_value());
  const std::string db = File("class.db");
  {
    // The inner scope closes this database before the server process opens the same file.
    MbServer::SchoolDb seed(db, {.fastHashForTests = true});
    ASSERT_TRUE(MbServer::SeedSample(seed, shipped->guestLoginId, shipped->guestLoginPw));
  }
  MbServer::Test::ServeProcess serve;
  // Port 0 lets the system pick a free port, which serve.Port() supplies for the URL below.
  ASSERT_TRUE(serve.Start(MB_SCHOOL_SERVER_EXE, {"--tls", "--listen", "127.0.0.1:0", "--db", db}, File("serve.err"),
                          "server URL"))
      << serve.banner;
  const std::string caFile = serve.LineAfter("Copy this file");
  EXPECT_EQ(caFile, File("class-ca.pem"));
  EXPECT_NE(serve.banner.find("fingerprint: " + MbServer::Tls::Fingerprint(caFile)), std::string::npos) << serve.banner;

  ::setenv(MbServerSettings::kEnvServerCaFile, caFile.c_str(), 1);
  std::string error;
  const std::string url = "https://127.0.0.1:" + std::to_string(serve.Port());
  ASSERT_TRUE(MbAppSetup({.serverUrl = url}, &error)) << error;
  EXPECT_FALSE(MbEmbeddedServerRunning());
  ASSERT_TRUE(GuestLogin());
  EXPECT_TRUE(NetworkManager::isGuestLogin);
  EXPECT_EQ(serve.Stop(), 0);

  // A missing authority file is refused before any request goes out.
  Engine::World::Reset();
  // The variable still names the good file here, so an error naming nowhere.pem shows that the
  // explicit option was the one used.
  ASSERT_FALSE(MbAppSetup({.serverUrl = url, .serverCaFile = File("nowhere.pem")}, &error));
  EXPECT_NE(error.find("nowhere.pem"), std::string::npos) << error;
}

TEST_F(TlsSessionTest, RefusesCertificatesThatDoNotCheckOut) {
  namespace Tls = MbServer::Tls;
  constexpr std::int64_t kDay = 24 * 3600;
  Tls::MakeAuthority(File("ca.pem"), File("ca.key"), "class authority", -kDay, 30 * kDay);
  Tls::MakeAuthority(File("other-ca.pem"), File("other-ca.key"), "another authority", -kDay, 30 * kDay);
  struct Case {
    const char* name;
    const char* issuer;
    std::vector<std::string> hosts;
    std::int64_t notBefore, notAfter;
    const char* reason;  // what the log must say
  };
  // Each case breaks one property and keeps the others good. The expired one ran from three days
  // ago to one day ago, with the right issuer and host.
  const std::vector<Case> cases = {
      {"wrong authority", "other-ca", {"127.0.0.1"}, -kDay, 30 * kDay, "unable to get local issuer certificate"},
      {"expired", "ca", {"127.0.0.1"}, -3 * kDay, -kDay, "certificate has expired"},
      {"wrong name", "ca", {"school.example", "10.1.2.3"}, -kDay, 30 * kDay, "no alternative certificate subject name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string issuer = c.issuer;
    Tls::IssueServerCertificate(File(issuer + ".pem"), File(issuer + ".key"), File("server.pem"), File("server.key"),
                                c.hosts, c.notBefore, c.notAfter);
    MbServer::ServerOptions options;
    options.dbPath = File("school.db");
    options.threads = 2;
    options.db.fastHashForTests = true;
    options.tlsCertFile = File("server.pem");
    options.tlsKeyFile = File("server.key");
    auto server = MbServer::SchoolServer::Start(options);
    ASSERT_NE(server, nullptr);
    MbServer::SeedSample(server->Db(), "guest", "guest-pass-13");

    Engine::World::Reset();
    ObservePosts();
    _posts.clear();
    // The game trusts ca.pem in every case, so a certificate signed by other-ca has no trusted
    // issuer.
    Engine::WebRequests::SetCaFile(File("ca.pem"));
    NetworkManager::Configure("https://127.0.0.1:" + std::to_string(server->Port()), "guest", "guest-pass-13");
    Engine::LogCapture log;
    NetworkManager::AndroidLogin(true);
    // The count alone could match while the last try is still in flight, so the wait also needs
    // Idle.
    ASSERT_TRUE(Pump([&] { return CountPosts("game/login") == NetworkManager::kMaxTries && Idle(); }, 20000));
    EXPECT_TRUE(NetworkManager::uuid.empty());
    // An empty uuid would also follow from an unreachable server; the logged reason ties the
    // failure to this case's defect.
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, c.reason));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "certificate was refused"));
  }
}

}  // namespace
