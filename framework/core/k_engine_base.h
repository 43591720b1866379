#pragma once
// KEngineBase: four class-wide engine settings. ContentServerUrl is a deployment setting (the
// environment variable MB_CONTENT_SERVER_URL overrides the local default at start-up).
#include <string>

namespace Kavo {

class KEngineBase {
 public:
  static inline bool GameRelease = false;
  static inline bool Sound = true;
  static inline std::string ContentServerUrl;
  static inline std::string TempDataPath = "Assets/Zandle/Data";

  // ContentServerUrl followed by "/api", read at the moment of the call.
  static std::string ContentServerApiUrl() { return ContentServerUrl + "/api"; }
  // Restores the defaults (framework reset).
  static void ResetSettings();
};

}  // namespace Kavo
