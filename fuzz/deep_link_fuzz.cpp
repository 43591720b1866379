// A deep-link address from outside (another app or the command line): reading its query and
// taking a session identifier from it must never crash, and only a well-formed identifier may
// become the session's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "game/server/deep_link_manager.h"
#include "game/server/network_manager.h"

using namespace Kavo::Mossbrick;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  NetworkManager::uuid.clear();
  const bool taken = DeepLinkManager::HandleUrl(url);
  if (taken != !NetworkManager::uuid.empty()) __builtin_trap();
  if (taken && !DeepLinkManager::IsValidSessionId(NetworkManager::uuid)) __builtin_trap();
  DeepLinkManager::GetQueryParameter(url, "fileName");
  DeepLinkManager::GetQueryParameter(url, "");
  return 0;
}
