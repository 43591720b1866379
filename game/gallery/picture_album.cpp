#include "game/gallery/picture_album.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "engine/core/paths.h"
#include "engine/platform/image_io.h"
#include "engine/render/renderer.h"

namespace Kavo::Mossbrick {

namespace fs = std::filesystem;

namespace {

fs::path s_folder;

constexpr const char* kPrefix = "Picture_";
constexpr const char* kThumbSuffix = "_thumb";

fs::path FullPath(const fs::path& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06d.png", kPrefix, n);
  return folder / name;
}

fs::path ThumbPath(const fs::path& folder, int n) {
  char name[40];
  std::snprintf(name, sizeof name, "%s%06d%s.png", kPrefix, n, kThumbSuffix);
  return folder / name;
}

// The number of a full picture's file name ("Picture_000012.png" -> 12), or -1.
int NumberOf(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::string prefix = kPrefix;
  if (name.size() != prefix.size() + 10 || name.rfind(prefix, 0) != 0 || file.extension() != ".png") return -1;
  int n = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool WriteAtomically(const Engine::PixelImage& image, const fs::path& target, std::string* error) {
  fs::path temp = target;
  temp += ".part";
  if (!Engine::ImageIO::SavePng(image, temp, error)) {
    RemoveQuietly(temp);
    return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    if (error) *error = ec.message();
    RemoveQuietly(temp);
    return false;
  }
  return true;
}

}  // namespace

fs::path PictureAlbum::Folder() { return s_folder.empty() ? Engine::Paths::DataDir() / "Pictures" : s_folder; }

void PictureAlbum::SetFolder(fs::path folder) { s_folder = std::move(folder); }

void PictureAlbum::Reset() { s_folder.clear(); }

std::vector<PictureAlbum::Picture> PictureAlbum::List() {
  std::vector<Picture> out;
  const fs::path folder = Folder();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const int n = NumberOf(it->path());
    if (n < 0) continue;
    const fs::path thumb = ThumbPath(folder, n);
    if (!fs::exists(thumb, ec)) continue;  // a picture without its thumbnail is not shown
    out.push_back({n, it->path(), thumb});
  }
  std::sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) { return a.number > b.number; });
  return out;
}

Engine::PixelImage PictureAlbum::Shrink(const Engine::PixelImage& image, int maxW, int maxH) {
  if (image.Empty()) return {};
  const double scale = std::min({1.0, static_cast<double>(maxW) / image.width, static_cast<double>(maxH) / image.height});
  Engine::PixelImage out;
  out.width = std::max(1, static_cast<int>(image.width * scale));
  out.height = std::max(1, static_cast<int>(image.height * scale));
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    const int y0 = y * image.height / out.height, y1 = std::max(y0 + 1, (y + 1) * image.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int x0 = x * image.width / out.width, x1 = std::max(x0 + 1, (x + 1) * image.width / out.width);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
      for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

std::optional<PictureAlbum::Picture> PictureAlbum::Add(const Engine::PixelImage& image, std::string* error) {
  if (image.Empty()) {
    if (error) *error = "there is no picture to keep";
    return std::nullopt;
  }
  const fs::path folder = Folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  const auto kept = List();
  const int n = kept.empty() ? 1 : kept.front().number + 1;
  Picture picture{n, FullPath(folder, n), ThumbPath(folder, n)};
  // The thumbnail goes last: a picture counts only once both are there.
  if (!WriteAtomically(image, picture.full, error)) return std::nullopt;
  if (!WriteAtomically(Shrink(image, kThumbWidth, kThumbHeight), picture.thumbnail, error)) {
    RemoveQuietly(picture.full);
    return std::nullopt;
  }
  for (std::size_t i = kMaxPictures - 1; i < kept.size(); ++i) {
    RemoveQuietly(kept[i].thumbnail);
    RemoveQuietly(kept[i].full);
  }
  return picture;
}

std::optional<PictureAlbum::Picture> PictureAlbum::TakeOfView(std::string* error) {
  return Add(Engine::Renderer::CaptureView(), error);
}

}  // namespace Kavo::Mossbrick
