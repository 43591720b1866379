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
  // The same for the drawing device: a large picture of long runs of one colour comes as those
  // runs (PixelImage::runs), read from its run copy where it has a current one.
  static std::optional<PixelImage> LoadForDevice(const std::filesystem::path& file, std::string* error = nullptr);
  // Pictures under `pictures` may have a run copy under `copies` at the same relative path with
  // ".runs" added (made at build time by WriteRunCopy). A copy is used only while it matches
  // its picture's bytes; a missing, stale or damaged one leaves the picture decoded as usual.
  static void UseRunCopies(std::filesystem::path pictures, std::filesystem::path copies);
  // Writes the run copy of a picture file; false (and `error` filled) when the picture cannot be
  // read or the copy not written.
  static bool WriteRunCopy(const std::filesystem::path& picture, const std::filesystem::path& copy,
                           std::string* error = nullptr);
  // How many pictures were read from their run copies (for tests and diagnostics).
  static int RunCopiesRead();
  // Starts decoding these files on a thread of its own; the next Load of one of them takes the
  // decoded picture (waiting for it if need be) instead of reading the file again. For the
  // pictures of the first screen, decoded while the rest of the program starts.
  static void Prefetch(std::vector<std::filesystem::path> files);
  // Forgets the decoded pictures no Load has taken.
  static void DropPrefetched();
  static bool SavePng(const PixelImage& image, const std::filesystem::path& file, std::string* error = nullptr);
};

}  // namespace Engine
