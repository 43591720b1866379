/*
 * Keeps numbered PNG pictures and their thumbnails in one folder, with the file names as the only
 * index: List scans them and Add continues from the highest number. Add streams bands of rows into
 * the full file while averaging the same bands into the thumbnail, then deletes the pictures
 * beyond the limit. LoadShown and TextureShown put rows read back from a file through the same
 * averaging, one into pixels, the other into a texture. The shrinkers carry their position from
 * row to row, so rows must arrive once each, from the top down.
 */
#include "game/gallery/picture_album.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/image_io.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace Kavo::Mossbrick {

namespace fs = std::filesystem;

namespace {

fs::path s_folder;

constexpr const char* kPrefix = "Picture_";
constexpr const char* kThumbSuffix = "_thumb";

// The six padded digits are what NumberOf parses, so the two must change together.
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
  // The length is the 8 characters of the prefix, 6 digits and ".png", 18 in all. Thumbnails (24
  // characters) and leftover ".part" files of full pictures (23) therefore drop out here.
  if (name.size() != prefix.size() + 10 || name.rfind(prefix, 0) != 0 || file.extension() != ".png") return -1;
  int n = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Used for clean-up, where a file that is already gone or cannot be deleted must not turn into an
// error of its own.
void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Writes through `write` under a temporary name, renamed once the file is whole.
bool WriteAtomically(const fs::path& target, std::string* error,
                     const std::function<bool(const fs::path&, std::string*)>& write) {
  // The temporary file lies beside its target, so the rename stays within one folder and never has
  // to copy between drives.
  fs::path temp = target;
  temp += ".part";
  if (!write(temp, error)) {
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

// Scales a picture down as its rows come, each pixel of the result the average of the source
// pixels it covers (rounded), the source never held whole. Both sides of the result are at most
// those of the source.
class BoxShrinker {
 public:
  // Needs 1 <= outWidth <= width, and the same for the heights. _column sends each source column
  // to its output column: 5 columns shrunk to 2 start at 0 and 2, so columns 0-1 feed the first
  // and 2-4 the second.
  BoxShrinker(int width, int height, int outWidth, int outHeight)
      : _width(width), _height(height), _outWidth(outWidth), _outHeight(outHeight),
        _column(static_cast<std::size_t>(width)), _sums(static_cast<std::size_t>(outWidth) * 4),
        _row(static_cast<std::size_t>(outWidth) * 4) {
    // Output column x covers source columns x * width / outWidth up to the next one's start.
    for (int x = 0; x < outWidth; ++x)
      for (int sx = x * width / outWidth; sx < std::max(x * width / outWidth + 1, (x + 1) * width / outWidth); ++sx)
        _column[static_cast<std::size_t>(sx)] = x;
    StartRow();
  }

  int OutWidth() const { return _outWidth; }
  int OutHeight() const { return _outHeight; }
  // Rows of the result made so far.
  int RowsOut() const { return _y; }

  // Takes the next source row; the result's next row (its RGBA bytes) once the rows it covers
  // are all in, else null.
  const std::uint8_t* AddRow(const std::uint8_t* rgba) {
    // Once the last output row is made, further source rows are ignored.
    if (_y >= _outHeight) return nullptr;
    unsigned* sums = _sums.data();
    // Sums are kept per output column and channel. With a 32-bit unsigned, one box can cover about
    // 16.8 million pixels of value 255 before its sum would overflow.
    for (int sx = 0; sx < _width; ++sx) {
      unsigned* sum = sums + static_cast<std::size_t>(_column[static_cast<std::size_t>(sx)]) * 4;
      const std::uint8_t* p = rgba + static_cast<std::size_t>(sx) * 4;
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      sum[3] += p[3];
    }
    // Both counters run from the top of the source, not from the start of the box: 5 rows shrunk
    // to 2 complete an output row after source rows 2 and 5.
    if (++_rowsIn < _rowsEnd) return nullptr;
    const int y0 = _y * _height / _outHeight;
    std::uint8_t* q = _row.data();
    for (int x = 0; x < _outWidth; ++x) {
      const int x0 = x * _width / _outWidth, x1 = std::max(x0 + 1, (x + 1) * _width / _outWidth);
      const unsigned count = static_cast<unsigned>((_rowsEnd - y0) * (x1 - x0));
      // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3,
      // where plain division would give 2.
      for (int c = 0; c < 4; ++c) q[x * 4 + c] = static_cast<std::uint8_t>((sums[x * 4 + c] + count / 2) / count);
    }
    // _y must advance before StartRow, which works out the next box from it. StartRow clears only
    // the sums, so the returned row stays valid until the next one is completed.
    ++_y;
    StartRow();
    return q;
  }

 private:
  void StartRow() {
    std::fill(_sums.begin(), _sums.end(), 0u);
    if (_y < _outHeight) {
      const int y0 = _y * _height / _outHeight;
      _rowsEnd = std::max(y0 + 1, (_y + 1) * _height / _outHeight);
    }
  }

  int _width, _height, _outWidth, _outHeight;
  std::vector<int> _column;
  std::vector<unsigned> _sums;
  std::vector<std::uint8_t> _row;
  int _y = 0, _rowsIn = 0, _rowsEnd = 0;
};

// A shrinker whose result rows are kept as a picture.
class ShrunkPicture {
 public:
  ShrunkPicture(int width, int height, int outWidth, int outHeight) : _shrinker(width, height, outWidth, outHeight) {
    _out.width = outWidth;
    _out.height = outHeight;
    _out.rgba.resize(static_cast<std::size_t>(outWidth) * outHeight * 4);
  }
  void AddRow(const std::uint8_t* rgba) {
    // Read before AddRow, which advances the count when it completes a row; read afterwards, the
    // row would be stored one line too low.
    const int y = _shrinker.RowsOut();
    if (const std::uint8_t* row = _shrinker.AddRow(rgba))
      std::memcpy(_out.rgba.data() + static_cast<std::size_t>(y) * _out.width * 4, row, static_cast<std::size_t>(_out.width) * 4);
  }
  // Call this last: the pixels are moved out, leaving AddRow no buffer to write into.
  Engine::PixelImage Take() { return std::move(_out); }

 private:
  BoxShrinker _shrinker;
  Engine::PixelImage _out;
};

// The size a picture of `width` x `height` is read at: the shown one, or its own where it is
// shown larger.
std::pair<int, int> SizeFor(const PictureAlbum::ShownSize& shownSize, int width, int height) {
  // Whatever the callback answers, the result lies between 1 and the source size on both sides, as
  // BoxShrinker needs. An 800 x 600 picture shown at 1000 x 500 is read at 800 x 600, not shrunk
  // along one side only.
  const auto [w, h] = shownSize(width, height);
  return w > width || h > height || w <= 0 || h <= 0 ? std::pair{width, height} : std::pair{w, h};
}

}  // namespace

fs::path PictureAlbum::Folder() { return s_folder.empty() ? Engine::Paths::DataDir() / "Pictures" : s_folder; }

void PictureAlbum::SetFolder(fs::path folder) { s_folder = std::move(folder); }

void PictureAlbum::Reset() { s_folder.clear(); }

std::vector<PictureAlbum::Picture> PictureAlbum::List() {
  std::vector<Picture> out;
  const fs::path folder = Folder();
  std::error_code ec;
  // A missing folder sets ec at once and gives an empty list; an error part-way ends the scan but
  // keeps the pictures found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const int n = NumberOf(it->path());
    if (n < 0) continue;
    const fs::path thumb = ThumbPath(folder, n);
    if (!fs::exists(thumb, ec)) continue;  // a picture without its thumbnail is not shown
    out.push_back({n, it->path(), thumb});
  }
  // Directory order is unspecified, and Add relies on this sort: the front holds the highest
  // number, the tail the oldest pictures.
  std::sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) { return a.number > b.number; });
  return out;
}

Engine::PixelImage PictureAlbum::Shrink(const Engine::PixelImage& image, int maxW, int maxH) {
  if (image.Empty()) return {};
  // The tighter side decides: 1536 x 432 into 384 x 216 gives factors 0.25 and 0.5, so the result
  // is 384 x 108. A very thin picture could truncate to 0 along one side, hence the minimum of 1
  // below.
  const double scale = std::min({1.0, static_cast<double>(maxW) / image.width, static_cast<double>(maxH) / image.height});
  ShrunkPicture shrinker(image.width, image.height, std::max(1, static_cast<int>(image.width * scale)),
                         std::max(1, static_cast<int>(image.height * scale)));
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) shrinker.AddRow(image.rgba.data() + static_cast<std::size_t>(y) * stride);
  return shrinker.Take();
}

std::optional<Engine::PixelImage> PictureAlbum::LoadShown(const fs::path& file, const ShownSize& shownSize,
                                                          std::string* error) {
  // Created only when the reader reports the file's size, as the output size depends on it.
  std::optional<ShrunkPicture> shrinker;
  bool interlaced = false;
  const bool read = Engine::PngStream::Read(
      file,
      [&](int w, int h) {
        const auto [outW, outH] = SizeFor(shownSize, w, h);
        shrinker.emplace(w, h, outW, outH);
        return true;
      },
      [&](int, const std::uint8_t* rgba) { shrinker->AddRow(rgba); }, error, &interlaced);
  if (read) return shrinker->Take();
  // The flag separates a file that merely cannot be streamed from one that failed to read; only
  // the first is worth a second attempt.
  if (!interlaced) return std::nullopt;
  // Rows of an interlaced file come in several passes: it is decoded whole.
  auto whole = Engine::ImageIO::Load(file, error);
  if (!whole) return std::nullopt;
  const auto [outW, outH] = SizeFor(shownSize, whole->width, whole->height);
  ShrunkPicture again(whole->width, whole->height, outW, outH);
  const std::size_t stride = static_cast<std::size_t>(whole->width) * 4;
  for (int y = 0; y < whole->height; ++y) again.AddRow(whole->rgba.data() + static_cast<std::size_t>(y) * stride);
  return again.Take();
}

std::shared_ptr<Engine::Texture> PictureAlbum::TextureShown(const fs::path& file, const ShownSize& shownSize,
                                                            std::string* error) {
  Engine::PngStream::Reader probe;
  bool interlaced = false;
  // This first opening only learns the size and whether the rows can be streamed; the pixels are
  // read later, by the filler.
  if (!probe.Open(file, error, &interlaced)) {
    if (!interlaced) return nullptr;
    auto pixels = LoadShown(file, shownSize, error);
    if (!pixels) return nullptr;
    auto texture = std::make_shared<Engine::Texture>(std::move(*pixels));
    texture->LetPixelsGoOnUpload();
    return texture;
  }
  const int width = probe.Width(), height = probe.Height();
  const auto [outW, outH] = SizeFor(shownSize, width, height);
  // Each time the device needs the picture, the file is read again and shrunk as it comes.
  return Engine::Texture::FromRows(outW, outH, [file, width, height, outW, outH]() -> Engine::RenderDevice::RowFiller {
    struct Reading {
      Engine::PngStream::Reader reader;
      std::optional<BoxShrinker> shrinker;
      std::vector<std::uint8_t> line;
    };
    // Shared ownership keeps the reader, shrinker and line buffer alive as long as the filler, and
    // lets copies of the filler advance the same reading.
    auto reading = std::make_shared<Reading>();
    std::string why;
    // The texture's size was fixed at the first opening, so a file replaced since by one of
    // another size is refused along with one that no longer opens.
    if (!reading->reader.Open(file, &why) || reading->reader.Width() != width || reading->reader.Height() != height) {
      Engine::Log::Warning("The picture " + file.string() + " could not be read again: " + why);
      return {};
    }
    reading->shrinker.emplace(width, height, outW, outH);
    reading->line.resize(static_cast<std::size_t>(width) * 4);
    // Rows come in file order whatever y says, so bands must be asked for from the top without
    // gaps. Each output row takes as many source rows as its box covers: 1080 shrunk to 540 reads
    // two per row.
    return [reading, outW](int y, int count, std::uint8_t* rgba) {
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* row = nullptr;
        while (!row) {
          if (!reading->reader.NextRow(reading->line.data())) return false;
          row = reading->shrinker->AddRow(reading->line.data());
        }
        std::memcpy(rgba + static_cast<std::size_t>(i) * outW * 4, row, static_cast<std::size_t>(outW) * 4);
      }
      return true;
    };
  });
}

std::optional<PictureAlbum::Picture> PictureAlbum::Add(const Engine::PixelImage& image, std::string* error) {
  // The buffer must hold exactly width * height * 4 bytes, or the band copies below could read
  // past its end.
  if (image.Empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    if (error) *error = "there is no picture to keep";
    return std::nullopt;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  return Add(
      image.width, image.height,
      [&](int y, int count, std::uint8_t* rgba) {
        std::memcpy(rgba, image.rgba.data() + static_cast<std::size_t>(y) * stride, stride * static_cast<std::size_t>(count));
        return true;
      },
      error);
}

std::optional<PictureAlbum::Picture> PictureAlbum::Add(int width, int height, const Engine::PngStream::RowSource& rows,
                                                       std::string* error) {
  if (width <= 0 || height <= 0) {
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
  // Listed before anything is written, so the new picture is not in it; the trimming at the end
  // counts on that. With 12, 11 and 9 kept, the next number is 13 and the gap at 10 stays.
  const auto kept = List();
  const int n = kept.empty() ? 1 : kept.front().number + 1;
  Picture picture{n, FullPath(folder, n), ThumbPath(folder, n)};
  // The thumbnail is worked out from the same bands as they are written, and goes last: a
  // picture counts only once both are there.
  const double scale = std::min({1.0, static_cast<double>(kThumbWidth) / width, static_cast<double>(kThumbHeight) / height});
  ShrunkPicture thumb(width, height, std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale)));
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // The caller's rows fill the band first, then the thumbnail takes them from the same buffer. A
  // failing source stops the band before the thumbnail sees it.
  const auto written = [&](int y, int count, std::uint8_t* rgba) {
    if (!rows(y, count, rgba)) return false;
    for (int i = 0; i < count; ++i) thumb.AddRow(rgba + static_cast<std::size_t>(i) * stride);
    return true;
  };
  if (!WriteAtomically(picture.full, error, [&](const fs::path& temp, std::string* why) {
        return Engine::PngStream::Write(temp, width, height, written, why);
      }))
    return std::nullopt;
  // Taken only after the full picture is written, when the thumbnail has received its rows.
  const Engine::PixelImage small = thumb.Take();
  if (!WriteAtomically(picture.thumbnail, error, [&](const fs::path& temp, std::string* why) {
        return Engine::ImageIO::SavePng(small, temp, why);
      })) {
    // Without its thumbnail the full picture would stay on disk but never be listed.
    RemoveQuietly(picture.full);
    return std::nullopt;
  }
  // Old pictures go only once the new one is complete, so a failed write costs none. Index 29
  // onwards is dropped, leaving 29 old ones plus the new: with 30 kept, just the last goes. The
  // thumbnail goes first, so a full file that cannot be deleted is still no longer listed.
  for (std::size_t i = kMaxPictures - 1; i < kept.size(); ++i) {
    RemoveQuietly(kept[i].thumbnail);
    RemoveQuietly(kept[i].full);
  }
  return picture;
}

// Draws the view first, then lets Add pull the pixels from the device band by band; the captured
// device pointer is used only while Add runs.
std::optional<PictureAlbum::Picture> PictureAlbum::TakeOfView(std::string* error) {
  Engine::RenderDevice* device = Engine::Renderer::DrawViewAlone();
  if (!device) {
    if (error) *error = "there is no picture to keep";
    return std::nullopt;
  }
  return Add(device->Width(), device->Height(),
             [device](int y, int count, std::uint8_t* rgba) { return device->ReadPixelRows(y, count, rgba); }, error);
}

}  // namespace Kavo::Mossbrick
