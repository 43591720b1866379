#pragma once
// Image files for textures and screenshots (PNG and the other formats SDL_image reads).
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/render_device.h"

namespace Engine {

class ImageIO {
 public:
  // Decodes an image file to RGBA; nullopt (and `error` filled) when it cannot be read.
  static std::optional<PixelImage> Load(const std::filesystem::path& file, std::string* error = nullptr);
  static bool SavePng(const PixelImage& image, const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace Engine
