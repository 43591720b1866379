#pragma once
// Start-up of the game's server connection, done by the executable with its command line before
// the engine starts: reads the deployment settings (settings file, environment, command line),
// starts the reference school server embedded on loopback when no outside server is named,
// points the game's session at the one in use, and takes a deep link's session identifier. The
// game itself only ever sees a base URL; it does not know whether the server runs in-process.
#include <string>

namespace Kavo::Mossbrick {

struct MbLaunchOptions {
  std::string configFile;  // --config FILE; empty: the shipped assets/config/mossbrick.json
  std::string serverUrl;   // --server-url URL; empty: the environment's, then the file's
  std::string deepLink;    // --deep-link URL
  std::string serverCaFile;  // --server-ca-file FILE; empty: the environment's, then the file's
  // The embedded server opens its database and makes its password hashes only after
  // MbAppFirstFrameDrawn (or the first request), for a caller that draws frames and calls it.
  bool prepareAfterFirstFrame = false;
};

// False with `error` set when the game should not start (an unreadable --config, a server URL
// that is refused, an embedded server that cannot listen). The embedded server's database is
// opened after this returns; see MbEmbeddedServerUsable.
bool MbAppSetup(const MbLaunchOptions& options, std::string* error);

// The embedded school server's database, in the data folder. A teacher's server keeps its own
// default ("school.db"), so the game never opens a class's database by accident.
inline constexpr const char* kEmbeddedDbFile = "embedded-school.db";

// Whether the embedded school server is running, and its base URL.
bool MbEmbeddedServerRunning();
std::string MbEmbeddedServerUrl();

// The embedded server opens its database while the game starts. False (with `error` set, as
// MbAppSetup's) once it is known that the database cannot be used, which ends the game as a
// failed start does; `wait`: wait until the database is open or has failed. True when there is
// no embedded server.
bool MbEmbeddedServerUsable(std::string* error, bool wait = false);

// Lets the embedded server open its database and make its password hashes, held back with
// prepareAfterFirstFrame so that they do not compete with the first frame. Call once the first
// frame is drawn.
void MbAppFirstFrameDrawn();

// Stops the embedded server; call after the engine has quit, so the last signal has been
// answered. Safe to call more than once.
void MbAppShutdown();

}  // namespace Kavo::Mossbrick
