/*
 * Takes a session identifier from an address and hands it to the network layer. HandleUrl chains
 * the steps: the query value is decoded, checked character by character, then stored in the static
 * NetworkManager::uuid, so no instance is needed. A refusal at any step returns false and leaves
 * the stored identifier as it was.
 */
#include "game/server/deep_link_manager.h"

#include <boost/url/parse.hpp>

#include "engine/core/log.h"
#include "game/server/network_manager.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(DeepLinkManager, "Kavo.Mossbrick.DeepLinkManager");

std::optional<std::string> DeepLinkManager::GetQueryParameter(const std::string& url, const std::string& key) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) {
    Engine::Log::Error("URL 파싱 중 오류 발생: " + parsed.error().message());
    return std::nullopt;
  }
  auto params = parsed->params();
  // With a repeated key the first one wins: "?uuid=a&uuid=b" gives "a".
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return std::string((*it).value);
}

bool DeepLinkManager::IsValidSessionId(const std::string& text) {
  if (text.empty() || text.size() > kMaxSessionIdLength) return false;
  // unsigned char keeps bytes above 127 from reaching std::isalnum as negative values, which is
  // undefined.
  for (unsigned char c : text)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

bool DeepLinkManager::DeepLinkHandle(const std::optional<std::string>& uuid) {
  if (!uuid) return false;
  if (!IsValidSessionId(*uuid)) {
    // The value itself is not written: it may be a session identifier.
    Engine::Log::Warning("DeepLinkManager: the deep link's session identifier is not valid; it is ignored.");
    return false;
  }
  NetworkManager::uuid = *uuid;
  return true;
}

bool DeepLinkManager::HandleUrl(const std::string& url) { return DeepLinkHandle(GetQueryParameter(url, kSessionKey)); }

}  // namespace Kavo::Mossbrick
