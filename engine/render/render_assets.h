#pragma once
// Loading of the renderer's assets by resource path (without extension, under
// assets/Resources/, the overlay root first): textures and sprites from PNG (or JPEG) files,
// materials from JSON files. The resources module calls these as its loaders for the three
// types; until it is installed the renderer and the interface use them directly, cached here.
#include <memory>
#include <string>

#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace Engine {

class RenderAssets {
 public:
  // Uncached loads; null (with an error logged) when missing or unreadable.
  static std::shared_ptr<Texture> ReadTexture(const std::string& path);
  static std::shared_ptr<Sprite> ReadSprite(const std::string& path);
  static std::shared_ptr<Material> ReadMaterial(const std::string& path);

  // Cached loads by path.
  static std::shared_ptr<Texture> LoadTexture(const std::string& path);
  static std::shared_ptr<Sprite> LoadSprite(const std::string& path);
  static std::shared_ptr<Material> LoadMaterial(const std::string& path);
  // Loads by asset type name ("Texture", "Sprite", "Material"); null for another type.
  static std::shared_ptr<Asset> Load(const std::string& type, const std::string& path);

  // Empties the cache (the low-memory notice does this too).
  static void Clear();
};

}  // namespace Engine
