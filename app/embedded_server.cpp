#include "app/embedded_server.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/net/web_request.h"
#include "game/server/deep_link_manager.h"
#include "game/server/mb_server_settings.h"
#include "game/server/network_manager.h"
#include "server/sample_seed.h"
#include "server/school_server.h"
#include "server/secrets.h"

namespace Kavo::Mossbrick {

namespace {

std::unique_ptr<MbServer::SchoolServer>& Embedded() {
  static std::unique_ptr<MbServer::SchoolServer> s_server;
  return s_server;
}

// The embedded server's database file, named in its failures.
std::string& EmbeddedDbPath() {
  static std::string s_path;
  return s_path;
}

std::string CouldNotStart(const std::string& dbPath, const std::string& why) {
  return "the embedded school server could not start with " + dbPath + ": " + (why.empty() ? std::string("no reason given") : why);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The folder exists (or can be made) and takes a new file.
bool UsableFolder(const std::filesystem::path& dir, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    *why = ec ? ec.message() : "it is not a folder";
    return false;
  }
  const std::filesystem::path probe = dir / ".write-check";
  {
    std::ofstream out(probe);
    if (!out || !(out << "ok")) {
      *why = "no file can be written there (permissions?)";
      return false;
    }
  }
  std::filesystem::remove(probe, ec);
  return true;
}

}  // namespace

bool MbEmbeddedServerRunning() { return static_cast<bool>(Embedded()); }

std::string MbEmbeddedServerUrl() {
  return Embedded() ? "http://127.0.0.1:" + std::to_string(Embedded()->Port()) : std::string();
}

bool MbEmbeddedServerUsable(std::string* error, bool wait) {
  if (!Embedded()) return true;
  std::string why;
  if (wait) {
    if (Embedded()->WaitOpen(&why)) return true;
  } else if (auto failure = Embedded()->OpenFailure()) {
    why = *failure;
  } else {
    return true;
  }
  if (error) *error = CouldNotStart(EmbeddedDbPath(), why);
  return false;
}

bool MbAppSetup(const MbLaunchOptions& options, std::string* error) {
  // 1. The settings file: the one named on the command line must exist; the shipped one may be
  //    missing in a stripped-down build, which then has no guest account.
  MbServerSettings settings;
  const std::string file = options.configFile.empty() ? MbServerSettings::DefaultFile() : options.configFile;
  std::string why;
  if (auto loaded = MbServerSettings::LoadFile(file, &why)) {
    settings = *loaded;
  } else if (!options.configFile.empty() || std::filesystem::exists(file)) {
    return Fail(error, why);
  } else {
    Engine::Log::Warning("Server settings: no settings file; the guest login is not available.");
  }
  // 2. Environment, then the command line.
  settings.ApplyEnvironment();
  if (!options.serverUrl.empty()) settings.serverUrl = options.serverUrl;
  if (!options.serverCaFile.empty()) settings.serverCaFile = options.serverCaFile;

  // The school's certificate authority, when named, must be there: without it every request
  // would fail its certificate check with a far less helpful message.
  if (!settings.serverCaFile.empty()) {
    std::error_code ec;
    std::ifstream probe(settings.serverCaFile);
    if (!std::filesystem::is_regular_file(settings.serverCaFile, ec) || !probe)
      return Fail(error, "cannot read the server's certificate authority file " + settings.serverCaFile);
    Engine::WebRequests::SetCaFile(settings.serverCaFile);
    Engine::Log::Info("Server settings: verifying the school server against " + settings.serverCaFile + ".");
  }

  // 3. An outside server, checked; or the embedded one on a free loopback port.
  std::string baseUrl;
  if (!settings.serverUrl.empty()) {
    auto checked = MbServerSettings::ValidateServerUrl(settings.serverUrl, &why);
    if (!checked) return Fail(error, "server URL refused: " + why);
    baseUrl = *checked;
    Engine::Log::Info("Server settings: using the configured school server.");
  } else if (!Embedded()) {
    MbServer::ServerOptions serverOptions;
    // A file of its own, never the teacher's server's default "school.db" in the same folder.
    const std::filesystem::path dataDir = Engine::Paths::DataDir();
    if (!UsableFolder(dataDir, &why)) return Fail(error, "the data folder " + dataDir.string() + " cannot be used: " + why);
    serverOptions.dbPath = (dataDir / kEmbeddedDbFile).string();
    serverOptions.host = "127.0.0.1";
    serverOptions.port = 0;
    serverOptions.threads = 2;
    // Creating a fresh database is a run of flushes to the disk: it happens on a thread of its
    // own, and the game's first request waits for it as it would for a slow school server.
    serverOptions.openInBackground = true;
    // The database's opening and the password hashes (the sample accounts of a fresh database,
    // the stand-in for unknown logins) wait for the first frame, or for the first request if
    // that comes sooner.
    serverOptions.holdPreparation = options.prepareAfterFirstFrame;
    // The server's own account of a failure to start is what the child's grown-up needs to see.
    struct LastLine {
      std::mutex mutex;
      std::string text;
    };
    auto lastLine = std::make_shared<LastLine>();
    serverOptions.log = [lastLine](std::string_view line) {
      {
        std::lock_guard lock(lastLine->mutex);
        lastLine->text = std::string(line);
      }
      Engine::Log::Info("School server: " + std::string(line));
    };
    // One child plays against this server: its start-up hashes (the sample accounts, the
    // stand-in for unknown logins) and a login then take their 19 MiB one after another rather
    // than all at once.
    MbServer::Secrets::SetConcurrentHashLimit(1);
    auto server = MbServer::SchoolServer::Start(serverOptions);
    if (!server) return Fail(error, CouldNotStart(serverOptions.dbPath, lastLine->text));
    EmbeddedDbPath() = serverOptions.dbPath;
    if (settings.guestLoginId.empty() || settings.guestLoginPw.empty()) {
      Engine::Log::Warning("School server: no guest account in the settings; the sample is not added.");
    } else {
      // A fresh database's sample accounts are hashed off the main thread, so the first frame
      // does not wait for them; the server holds back game requests until they are in.
      server->PrepareInBackground([login = settings.guestLoginId, password = settings.guestLoginPw](MbServer::SchoolDb& db) {
        try {
          if (MbServer::SeedSample(db, login, password))
            Engine::Log::Info("School server: added the sample school, the guest account and two students.");
        } catch (const std::exception& e) {
          Engine::Log::Error(std::string("School server: the sample could not be added: ") + e.what());
        }
      });
    }
    Embedded() = std::move(server);
    baseUrl = MbEmbeddedServerUrl();
    Engine::Log::Info("School server: embedded on port " + std::to_string(Embedded()->Port()) + ".");
  } else {
    baseUrl = MbEmbeddedServerUrl();
  }
  NetworkManager::Configure(baseUrl, settings.guestLoginId, settings.guestLoginPw);

  // 4. A deep link may carry the session identifier; a bad one is refused, not fatal.
  if (!options.deepLink.empty() && !DeepLinkManager::HandleUrl(options.deepLink))
    Engine::Log::Warning("Deep link: no usable session identifier in the given address.");
  return true;
}

void MbAppFirstFrameDrawn() {
  if (Embedded()) Embedded()->ReleasePreparation();
}

void MbAppShutdown() { Embedded().reset(); }

}  // namespace Kavo::Mossbrick
