#pragma once
// PictureAlbum: the pictures the child has taken of the house, kept as PNG files in the data
// directory ("Pictures/"), each with a thumbnail of at most 384 x 216 for the gallery. At most 30
// are kept; taking one more drops the oldest. Files are written under a temporary name and
// renamed, so a full disk never leaves half a picture in the album.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/png_stream.h"
#include "engine/platform/render_device.h"

namespace Engine {
class Texture;
}

namespace Kavo::Mossbrick {

class PictureAlbum {
 public:
  static constexpr int kMaxPictures = 30;
  static constexpr int kThumbWidth = 384;
  static constexpr int kThumbHeight = 216;

  struct Picture {
    int number = 0;
    std::filesystem::path full;
    std::filesystem::path thumbnail;
  };

  // The album's folder; the data directory's "Pictures" unless set (tests).
  static std::filesystem::path Folder();
  static void SetFolder(std::filesystem::path folder);

  // Keeps `image` as the newest picture; the picture, or none with `error` set when it could
  // not be written (the album is then as it was).
  static std::optional<Picture> Add(const Engine::PixelImage& image, std::string* error = nullptr);
  // The same for a picture handed over a band of rows at a time (the screen's, read straight
  // from the device), so that it is never held whole.
  static std::optional<Picture> Add(int width, int height, const Engine::PngStream::RowSource& rows,
                                    std::string* error = nullptr);
  // Takes a picture of the 3D view as it is on screen, without the interface.
  static std::optional<Picture> TakeOfView(std::string* error = nullptr);
  // The kept pictures, newest first.
  static std::vector<Picture> List();

  // The image scaled down (never up) to fit in `maxW` x `maxH`, each pixel the average of the
  // pixels it covers.
  static Engine::PixelImage Shrink(const Engine::PixelImage& image, int maxW, int maxH);
  // Reads a kept picture at the size it is shown at, which `shownSize` gives for the file's own
  // size: each pixel the average of the pixels it covers, worked out as the file's rows are
  // read, so the picture is never decoded whole. A picture shown larger along either side comes
  // at its own size (the device enlarges it).
  using ShownSize = std::function<std::pair<int, int>(int width, int height)>;
  static std::optional<Engine::PixelImage> LoadShown(const std::filesystem::path& file, const ShownSize& shownSize,
                                                     std::string* error = nullptr);
  // The same as a texture whose device copy is written from the file's rows as they are read and
  // scaled (read again whenever the device needs it anew), so the picture is held only once, at
  // the size it is shown; null (and `error` set) when the file cannot be read.
  static std::shared_ptr<Engine::Texture> TextureShown(const std::filesystem::path& file, const ShownSize& shownSize,
                                                       std::string* error = nullptr);

  static void Reset();
};

}  // namespace Kavo::Mossbrick
