#pragma once
// The deployment settings of the school-server connection: the server's base URL and the guest
// account. They come from the settings file shipped with the game (assets/config/mossbrick.json),
// and environment variables and the command line override them. None of them is ever written
// to the log.
#include <optional>
#include <string>

namespace Kavo::Mossbrick {

struct MbServerSettings {
  // Base URL without a trailing slash; empty: no outside server (the game starts its own).
  std::string serverUrl;
  // A PEM file of the certificate authority the school's server was issued by (the file its
  // `serve` prints); the server is verified against it instead of the system's authorities.
  // Empty: the system's.
  std::string serverCaFile;
  std::string guestLoginId;
  std::string guestLoginPw;

  // Environment variables that override the file.
  static constexpr const char* kEnvServerUrl = "MOSSBRICK_SERVER_URL";
  static constexpr const char* kEnvServerCaFile = "MOSSBRICK_SERVER_CA_FILE";
  static constexpr const char* kEnvGuestId = "MOSSBRICK_GUEST_ID";
  static constexpr const char* kEnvGuestPassword = "MOSSBRICK_GUEST_PASSWORD";

  // The shipped settings file under the asset root.
  static std::string DefaultFile();

  // Reads a settings file. Missing members keep their value; a file that cannot be read or is
  // not a JSON object gives none and `error` says why (without any value of the file).
  static std::optional<MbServerSettings> LoadFile(const std::string& path, std::string* error);
  // Applies the environment overrides that are set and not empty.
  void ApplyEnvironment();

  // Checks a server base URL: https with a host, or http to a loopback host only. Returns the
  // URL without trailing slashes, or none with the reason in `error`.
  static std::optional<std::string> ValidateServerUrl(const std::string& url, std::string* error);
  static bool IsLoopbackHost(const std::string& host);
};

}  // namespace Kavo::Mossbrick
