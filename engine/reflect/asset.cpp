/*
 * Keeps one process-wide resolver function and forwards asset lookups to it; until one is
 * installed, each lookup yields null.
 */
#include "engine/reflect/asset.h"

namespace Engine {

namespace {
AssetResolver& Resolver() {
  static AssetResolver r;
  return r;
}
}  // namespace

void SetAssetResolver(AssetResolver resolver) { Resolver() = std::move(resolver); }

std::shared_ptr<Asset> ResolveAsset(const std::string& type, const std::string& path) {
  if (!Resolver()) return nullptr;
  return Resolver()(type, path);
}

}  // namespace Engine
