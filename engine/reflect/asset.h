#pragma once
// Base of every loadable resource: textures, sprites, materials, audio clips, texts, templates,
// animator controllers. Assets are shared (`std::shared_ptr`), so unloading a cache never frees
// what a live object still uses.
#include <functional>
#include <memory>
#include <string>

namespace Engine {

class Asset {
 public:
  virtual ~Asset() = default;
  // The resource path it was loaded from ("01. Texture/PuzzleBlock/Block2"), empty if made in code.
  std::string path;
  virtual const char* AssetType() const = 0;
};

// Resolves (asset type, resource path) to a loaded asset; installed by the resources module so
// that scene files can name assets by path. Returns null for a miss.
using AssetResolver = std::function<std::shared_ptr<Asset>(const std::string& type, const std::string& path)>;
void SetAssetResolver(AssetResolver resolver);
std::shared_ptr<Asset> ResolveAsset(const std::string& type, const std::string& path);

}  // namespace Engine
