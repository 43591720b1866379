#pragma once
// Image files for textures and screenshots (PNG and the other formats SDL_image reads).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/render_device.h"

namespace Engine {

class ImageIO {
 public:
  // Decodes an image file to RGBA; nullopt (and `error` filled) when it cannot be read.
  static std::optional<PixelImage> Load(const std::filesystem::path& file, std::string* error = nullptr);
  // Starts decoding these files on a thread of its own; the next Load of one of them takes the
  // decoded picture (waiting for it if need be) instead of reading the file again. For the
  // pictures of the first screen, decoded while the rest of the program starts.
  static void Prefetch(std::vector<std::filesystem::path> files);
  // Forgets the decoded pictures no Load has taken.
  static void DropPrefetched();
  static bool SavePng(const PixelImage& image, const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace Engine
