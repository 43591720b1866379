#pragma once
// The renderer's assets by resource path (without extension, under assets/Resources/, the
// overlay root first): textures and sprites from PNG (or JPEG) files, materials from JSON files.
// The loaders are registered with the resources module, which caches them; these are shortcuts.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

namespace Engine {

class RenderAssets {
 public:
  static std::shared_ptr<Texture> LoadTexture(const std::string& path);
  static std::shared_ptr<Sprite> LoadSprite(const std::string& path);
  static std::shared_ptr<Material> LoadMaterial(const std::string& path);

  // The loaders themselves: build an asset from a file (throwing on a corrupt one).
  static std::shared_ptr<Texture> ReadTexture(const std::filesystem::path& file, const std::string& path);
  static std::shared_ptr<Sprite> ReadSprite(const std::filesystem::path& file, const std::string& path);
  static std::shared_ptr<Material> ReadMaterial(const std::filesystem::path& file, const std::string& path);
};

}  // namespace Engine
