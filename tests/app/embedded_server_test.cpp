// Start-up of the server connection: settings and their overrides, URL checks, the embedded
// server with its sample, deep links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/embedded_server.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "game/server/deep_link_manager.h"
#include "game/server/mb_server_settings.h"
#include "tests/game/server/session_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

// Two kinds of state outlive a test here: the application that MbAppSetup started and the
// environment variables of the process. This fixture clears both, so an override set in one test
// cannot decide the server address in the next.
class AppSetupTest : public MbTest::SessionFixture {
 protected:
  void TearDown() override {
    // The application goes down before the base fixture, because an embedded server may still be
    // working with its database under _dir.
    MbAppShutdown();
    for (const char* name : {MbServerSettings::kEnvServerUrl, MbServerSettings::kEnvGuestId,
                             MbServerSettings::kEnvGuestPassword})
      ::unsetenv(name);
    SessionFixture::TearDown();
  }
  // Each call writes the same settings.json, so a later call replaces the earlier text. The
  // temporary stream closes at the end of its statement, which means the file is complete before
  // its path is returned.
  std::string WriteConfig(const std::string& text) {
    auto file = _dir / "settings.json";
    std::ofstream(file) << text;
    return file.string();
  }
};

TEST(ServerUrlCheck, HttpsOrLoopbackOnly) {
  struct Case {
    const char* url;
    const char* result;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"https://school.example.kr", "https://school.example.kr"},
      {"https://school.example.kr:8443/base/", "https://school.example.kr:8443/base"},
      {"http://127.0.0.1:8613", "http://127.0.0.1:8613"},
      {"http://127.2.3.4", "http://127.2.3.4"},
      {"http://localhost:8613/", "http://localhost:8613"},
      {"http://[::1]:8613", "http://[::1]:8613"},
      {"http://school.example.kr", nullptr},
      {"http://127.0.0.1.example.com", nullptr},
      {"http://127.0.0.1@evil.example.com", nullptr},
      {"http://128.0.0.1", nullptr},
      {"ftp://127.0.0.1", nullptr},
      {"https://", nullptr},
      {"school.example.kr", nullptr},
      {"https://school.example.kr/?x=1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string why;
    auto checked = MbServerSettings::ValidateServerUrl(c.url, &why);
    if (c.result) {
      // The assertion stops the test here, since the next line would otherwise read an empty
      // optional.
      ASSERT_TRUE(checked.has_value()) << why;
      EXPECT_EQ(*checked, c.result);
    } else {
      EXPECT_FALSE(checked.has_value());
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST_F(AppSetupTest, ShippedSettingsAndTheEmbeddedServer) {
  auto shipped = MbServerSettings::LoadFile(MbServerSettings::DefaultFile(), nullptr);
  ASSERT_TRUE(shipped.has_value());
  EXPECT_TRUE(shipped->serverUrl.empty());
  EXPECT_EQ(shipped->guestLoginId, "guest");
  // Only the length is compared. It has to be above zero for the log check further down, because
  // an empty string would be found in every line.
  EXPECT_EQ(shipped->guestLoginPw.size(), 13u);

  // The capture starts before the set-up, so lines logged during the start are searched too.
  Engine::LogCapture log;
  std::string error;
  // Empty options leave the choice to the shipped settings, and their empty serverUrl is what
  // selects the embedded server.
  ASSERT_TRUE(MbAppSetup({}, &error)) << error;
  ASSERT_TRUE(MbEmbeddedServerRunning());
  EXPECT_EQ(NetworkManager::GetServerURL(), MbEmbeddedServerUrl());
  ASSERT_TRUE(MbEmbeddedServerUsable(&error, true)) << error;
  // A database of its own: a teacher's "school.db" in the same folder is never opened.
  EXPECT_TRUE(std::filesystem::exists(_dir / kEmbeddedDbFile));
  EXPECT_FALSE(std::filesystem::exists(_dir / "school.db"));
  // The settings never reach the log.
  for (auto& line : log.Lines()) EXPECT_EQ(line.text.find(shipped->guestLoginPw), std::string::npos) << line.text;

  // The sample's guest account and students can log in.
  NetworkManager::AndroidLogin(true);
  // The identifier arrives some frames after the call, so the test pumps until it is there before
  // it asks for the login.
  ASSERT_TRUE(Pump([] { return !NetworkManager::uuid.empty(); }));
  NetworkManager::Login();
  ASSERT_TRUE(Pump([] { return NetworkManager::isLogin; }));
  EXPECT_TRUE(NetworkManager::isGuestLogin);
}

// The same settings file is used while stronger sources are added one by one: the file's address
// gives way to the environment variable, and that gives way to the address in the options.
TEST_F(AppSetupTest, OverridesAndRefusals) {
  const std::string config = WriteConfig(R"({"serverUrl": "https://file.example.kr", "guestLoginId": "g1", "guestLoginPw": "p1"})");
  std::string error;
  // The options are the settings file, a server address and a deep link. An empty address means no
  // override.
  ASSERT_TRUE(MbAppSetup({config, "", ""}, &error)) << error;
  EXPECT_EQ(NetworkManager::GetServerURL(), "https://file.example.kr");
  EXPECT_FALSE(MbEmbeddedServerRunning());

  ::setenv(MbServerSettings::kEnvServerUrl, "https://env.example.kr/", 1);
  ASSERT_TRUE(MbAppSetup({config, "", ""}, &error)) << error;
  EXPECT_EQ(NetworkManager::GetServerURL(), "https://env.example.kr");
  // The environment variable is still set at this point, so this shows that the address in the
  // options wins over it.
  ASSERT_TRUE(MbAppSetup({config, "http://127.0.0.1:9", ""}, &error)) << error;
  EXPECT_EQ(NetworkManager::GetServerURL(), "http://127.0.0.1:9");

  // A refused override fails the set-up; it does not fall back to the valid address in the
  // environment or the file.
  EXPECT_FALSE(MbAppSetup({config, "http://school.example.kr", ""}, &error));
  EXPECT_NE(error.find("refused"), std::string::npos);
  EXPECT_FALSE(MbAppSetup({(_dir / "missing.json").string(), "", ""}, &error));
  EXPECT_FALSE(MbAppSetup({WriteConfig("{not json"), "", ""}, &error));
  // This text is valid JSON, but a number stands where a string is required, and that is an error
  // as well.
  EXPECT_FALSE(MbAppSetup({WriteConfig(R"({"guestLoginPw": 5})"), "", ""}, &error));
}

// A start that cannot work names what is in the way and why.
TEST_F(AppSetupTest, StartUpFailuresNameTheFolderOrTheFile) {
  const std::string config = WriteConfig(R"({"serverUrl": "", "guestLoginId": "g1", "guestLoginPw": "p1"})");
  std::string error;
  // A regular file in place of the folder fails for any user, whereas permission bits would not
  // stop root.
  const std::filesystem::path notAFolder = _dir / "data-is-a-file";
  std::ofstream(notAFolder) << "x";
  Engine::Paths::SetDataDir(notAFolder);
  EXPECT_FALSE(MbAppSetup({config, "", ""}, &error));
  EXPECT_NE(error.find("the data folder " + notAFolder.string() + " cannot be used"), std::string::npos) << error;

  const std::filesystem::path broken = _dir / "broken";
  std::filesystem::create_directories(broken);
  // The file exists and has a plausible size, but 4096 letters do not form a database header, so
  // it is the opening that fails and not the search for the file.
  std::ofstream(broken / kEmbeddedDbFile) << std::string(4096, 'x');
  Engine::Paths::SetDataDir(broken);
  // The database opens after the listener, so its failure shows once the opening is done.
  ASSERT_TRUE(MbAppSetup({config, "", ""}, &error)) << error;
  EXPECT_FALSE(MbEmbeddedServerUsable(&error, true));
  EXPECT_NE(error.find("the embedded school server could not start with " + (broken / kEmbeddedDbFile).string()),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
  // The error pointer may be null, and the failure is still reported on a later call.
  EXPECT_FALSE(MbEmbeddedServerUsable(nullptr));
}

TEST_F(AppSetupTest, DeepLinks) {
  Engine::LogCapture log;
  EXPECT_EQ(DeepLinkManager::GetQueryParameter("mossbrick://open?uuid=a%2Db&x=1", "uuid"), "a-b");
  EXPECT_EQ(DeepLinkManager::GetQueryParameter("mossbrick://open?x=1", "uuid"), std::nullopt);
  EXPECT_EQ(DeepLinkManager::GetQueryParameter("not a uri", "uuid"), std::nullopt);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "URL 파싱 중 오류 발생: "));

  struct Case {
    const char* url;
    bool taken;
  };
  // The identifier is judged after percent-decoding: "a%27%3B%20DROP" becomes "a'; DROP" and
  // "%2E%2E%2Fetc" becomes "../etc". The first case shows that letters, digits, "-", "_" and "."
  // are accepted.
  const std::vector<Case> cases = {
      {"mossbrick://open?uuid=3f2a-9c_01.x", true},
      {"mossbrick://open?uuid=", false},
      {"mossbrick://open?uuid=a%27%3B%20DROP", false},
      {"mossbrick://open?uuid=%2E%2E%2Fetc", false},
      {"mossbrick://open?other=1", false},
      {"::", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A known value is put back for each case, so a refused link must leave exactly "before" and
    // an identifier from the previous case cannot hide a change.
    NetworkManager::uuid = "before";
    EXPECT_EQ(DeepLinkManager::HandleUrl(c.url), c.taken);
    EXPECT_EQ(NetworkManager::uuid != "before", c.taken);
  }
  // The letter "a" is allowed, so it is the length of 200 that gets this link refused.
  EXPECT_FALSE(DeepLinkManager::HandleUrl("mossbrick://open?uuid=" + std::string(200, 'a')));

  // Through the start-up: the identifier is the session's before any login.
  std::string error;
  const std::string config = WriteConfig(R"({"serverUrl": "https://school.example.kr"})");
  ASSERT_TRUE(MbAppSetup({config, "", "mossbrick://open?uuid=deep-1"}, &error)) << error;
  EXPECT_EQ(NetworkManager::uuid, "deep-1");
}

}  // namespace
