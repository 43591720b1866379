#pragma once
// DeepLinkManager: reads values from a deep-link address ("mossbrick://open?uuid=...") and takes
// a session identifier from one. The game hands it the address given on the command line.
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class DeepLinkManager : public Engine::Behaviour {
 public:
  // The query member that carries the session identifier.
  static constexpr const char* kSessionKey = "uuid";
  static constexpr std::size_t kMaxSessionIdLength = 128;

  std::string fileName;
  std::string uuid;

  // The decoded value of `key` in the query of an absolute URI; none when absent or when the
  // text does not parse (logged).
  static std::optional<std::string> GetQueryParameter(const std::string& url, const std::string& key);
  // Stores `uuid` as the session identifier when it is present and looks like one (1-128
  // letters, digits, '-', '_' or '.'); anything else is refused with a warning.
  static bool DeepLinkHandle(const std::optional<std::string>& uuid);
  // GetQueryParameter(url, kSessionKey), then DeepLinkHandle.
  static bool HandleUrl(const std::string& url);

  static bool IsValidSessionId(const std::string& text);

  BOOST_DESCRIBE_CLASS(DeepLinkManager, (), (fileName, uuid), (), ())
};

}  // namespace Kavo::Mossbrick
