#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/image_io.h"
#include "engine/platform/png_stream.h"

namespace Engine {

namespace {

bool WriteFile(const std::filesystem::path& file, const std::vector<Uint8>& bytes, std::string* error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok && error) *error = "cannot write " + file.string() + ": " + std::strerror(err ? err : EIO);
  return ok;
}

}  // namespace

namespace {

std::optional<PixelImage> Decode(const std::filesystem::path& file, std::string* error);

// Pictures smaller than this, or with more runs than a sixteenth of their pixels, stay as
// pixels: the device keeps runs only for such pictures too.
constexpr std::size_t kMinRunPixels = 64 * 64;
constexpr std::size_t kRunsPerPixelShift = 4;

// The picture's pixels as runs of one colour, row by row, where it has few enough of them (or
// however many it has, for `always`); the pixels as they are otherwise.
PixelImage InRuns(PixelImage image, bool always) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (!always && pixels < kMinRunPixels) return image;
  const std::size_t most = always ? pixels : pixels >> kRunsPerPixelShift;
  std::vector<PixelRun> runs;
  std::vector<std::uint32_t> rowStart;
  rowStart.reserve(static_cast<std::size_t>(image.height) + 1);
  const std::uint8_t* p = image.rgba.data();
  for (int y = 0; y < image.height; ++y) {
    rowStart.push_back(static_cast<std::uint32_t>(runs.size()));
    for (int x = 0; x < image.width; ++x, p += 4) {
      const std::uint32_t argb = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                                 (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
      if (x > 0 && runs.back().colour == argb) {
        ++runs.back().length;
        continue;
      }
      if (runs.size() >= most) return image;
      runs.push_back(PixelRun{argb, 1});
    }
  }
  rowStart.push_back(static_cast<std::uint32_t>(runs.size()));
  runs.shrink_to_fit();
  PixelImage packed;
  packed.width = image.width;
  packed.height = image.height;
  packed.runs = std::move(runs);
  packed.rowStart = std::move(rowStart);
  return packed;
}

// Run copies: a header, the first run of each row and the end, then the runs, all in the
// machine's byte order (the copies are made where they are used, at build time).
struct RunCopyHeader {
  char magic[8];
  std::uint32_t order;
  std::uint32_t width, height, runCount;
  std::uint64_t sourceSize, sourceHash;
};
constexpr char kRunCopyMagic[8] = {'M', 'B', 'R', 'U', 'N', 'S', '1', '\n'};
constexpr std::uint32_t kByteOrder = 0x01020304;

// A 64-bit hash of a file's bytes, eight at a time (FNV-1a's constants over words).
std::uint64_t HashBytes(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

bool ReadWhole(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  std::uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return ok;
}

struct RunCopies {
  std::mutex mutex;
  std::filesystem::path pictures, copies;
  int read = 0;
};

RunCopies& Copies() {
  static RunCopies s_copies;
  return s_copies;
}

// The picture from its run copy, when it has one that matches the picture file's bytes.
std::optional<PixelImage> FromRunCopy(const std::filesystem::path& file) {
  RunCopies& copies = Copies();
  std::filesystem::path copy;
  {
    std::lock_guard lock(copies.mutex);
    if (copies.pictures.empty()) return std::nullopt;
    const std::filesystem::path relative = file.lexically_normal().lexically_relative(copies.pictures);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    copy = copies.copies / relative;
    copy += ".runs";
  }
  std::vector<std::uint8_t> bytes, source;
  if (!ReadWhole(copy, bytes) || bytes.size() < sizeof(RunCopyHeader) || !ReadWhole(file, source)) return std::nullopt;
  RunCopyHeader head;
  std::memcpy(&head, bytes.data(), sizeof head);
  if (std::memcmp(head.magic, kRunCopyMagic, sizeof head.magic) != 0 || head.order != kByteOrder ||
      head.width == 0 || head.height == 0 || head.width > 16384 || head.height > 16384 ||
      head.runCount > static_cast<std::uint64_t>(head.width) * head.height)
    return std::nullopt;
  const std::size_t rows = (static_cast<std::size_t>(head.height) + 1) * sizeof(std::uint32_t);
  const std::size_t runs = static_cast<std::size_t>(head.runCount) * sizeof(PixelRun);
  if (bytes.size() != sizeof head + rows + runs) return std::nullopt;
  if (head.sourceSize != source.size() || head.sourceHash != HashBytes(source)) return std::nullopt;
  PixelImage image;
  image.width = static_cast<int>(head.width);
  image.height = static_cast<int>(head.height);
  image.rowStart.resize(head.height + 1);
  std::memcpy(image.rowStart.data(), bytes.data() + sizeof head, rows);
  image.runs.resize(head.runCount);
  if (runs > 0) std::memcpy(image.runs.data(), bytes.data() + sizeof head + rows, runs);
  if (!image.Complete()) return std::nullopt;
  std::lock_guard lock(copies.mutex);
  ++copies.read;
  return image;
}

std::optional<PixelImage> DecodeForDevice(const std::filesystem::path& file, std::string* error) {
  if (auto copy = FromRunCopy(file)) return copy;
  auto image = Decode(file, error);
  if (image) image = InRuns(std::move(*image), false);
  return image;
}

// Pictures decoded ahead on a thread of their own, by file, with the reason of a failure. One of
// long runs of a colour (a background) waits as those runs, a fraction of its pixels' size.
struct Prefetched {
  std::mutex mutex;
  std::thread worker;
  std::map<std::string, std::pair<std::optional<PixelImage>, std::string>> done;
  void Wait() {
    if (worker.joinable()) worker.join();
  }
  ~Prefetched() { Wait(); }
};

Prefetched& Ahead() {
  static Prefetched s_ahead;
  return s_ahead;
}

std::optional<PixelImage> LoadAny(const std::filesystem::path& file, std::string* error) {
  Prefetched& ahead = Ahead();
  // The picture library is used by one thread at a time, so any load waits for the ones ahead.
  ahead.Wait();
  {
    std::lock_guard lock(ahead.mutex);
    auto it = ahead.done.find(file.string());
    if (it != ahead.done.end()) {
      auto [image, why] = std::move(it->second);
      ahead.done.erase(it);
      if (!image && error) *error = why;
      return image;
    }
  }
  return DecodeForDevice(file, error);
}

}  // namespace

void ImageIO::Prefetch(std::vector<std::filesystem::path> files) {
  Prefetched& ahead = Ahead();
  ahead.Wait();
  ahead.worker = std::thread([&ahead, files = std::move(files)] {
    for (const auto& file : files) {
      std::string error;
      std::optional<PixelImage> image = DecodeForDevice(file, &error);
      std::lock_guard lock(ahead.mutex);
      ahead.done[file.string()] = {std::move(image), std::move(error)};
    }
    // SDL keeps an error text per thread; a thread SDL did not start gives it back itself.
    SDL_TLSCleanup();
  });
}

void ImageIO::DropPrefetched() {
  Prefetched& ahead = Ahead();
  ahead.Wait();
  std::lock_guard lock(ahead.mutex);
  ahead.done.clear();
}

std::optional<PixelImage> ImageIO::LoadForDevice(const std::filesystem::path& file, std::string* error) {
  return LoadAny(file, error);
}

std::optional<PixelImage> ImageIO::Load(const std::filesystem::path& file, std::string* error) {
  auto image = LoadAny(file, error);
  if (image) image->ExpandRuns();
  return image;
}

void ImageIO::UseRunCopies(std::filesystem::path pictures, std::filesystem::path copies) {
  RunCopies& c = Copies();
  std::lock_guard lock(c.mutex);
  c.pictures = pictures.lexically_normal();
  c.copies = std::move(copies);
}

int ImageIO::RunCopiesRead() {
  RunCopies& c = Copies();
  std::lock_guard lock(c.mutex);
  return c.read;
}

bool ImageIO::WriteRunCopy(const std::filesystem::path& picture, const std::filesystem::path& copy, std::string* error) {
  std::vector<std::uint8_t> source;
  if (!ReadWhole(picture, source)) {
    if (error) *error = "cannot read " + picture.string();
    return false;
  }
  auto image = Decode(picture, error);
  if (!image) return false;
  const PixelImage runs = InRuns(std::move(*image), true);
  RunCopyHeader head{};
  std::memcpy(head.magic, kRunCopyMagic, sizeof head.magic);
  head.order = kByteOrder;
  head.width = static_cast<std::uint32_t>(runs.width);
  head.height = static_cast<std::uint32_t>(runs.height);
  head.runCount = static_cast<std::uint32_t>(runs.runs.size());
  head.sourceSize = source.size();
  head.sourceHash = HashBytes(source);
  std::vector<Uint8> bytes(sizeof head);
  std::memcpy(bytes.data(), &head, sizeof head);
  const auto* rows = reinterpret_cast<const Uint8*>(runs.rowStart.data());
  bytes.insert(bytes.end(), rows, rows + runs.rowStart.size() * sizeof(std::uint32_t));
  const auto* data = reinterpret_cast<const Uint8*>(runs.runs.data());
  bytes.insert(bytes.end(), data, data + runs.runs.size() * sizeof(PixelRun));
  std::error_code ec;
  if (copy.has_parent_path()) std::filesystem::create_directories(copy.parent_path(), ec);
  return WriteFile(copy, bytes, error);
}

namespace {

std::optional<PixelImage> Decode(const std::filesystem::path& file, std::string* error) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) {
    if (error) *error = IMG_GetError();
    return std::nullopt;
  }
  // PNGs with an alpha channel decode to RGBA already; those are copied out as they are, without
  // a converted copy of the whole picture beside the decoded one.
  SDL_Surface* rgba = loaded;
  if (loaded->format->format != SDL_PIXELFORMAT_RGBA32) {
    rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
  }
  if (!rgba) {
    if (error) *error = SDL_GetError();
    return std::nullopt;
  }
  PixelImage image;
  image.width = rgba->w;
  image.height = rgba->h;
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
  SDL_LockSurface(rgba);
  const Uint8* pixels = static_cast<const Uint8*>(rgba->pixels);
  if (static_cast<std::size_t>(rgba->pitch) == row) {
    // Rows without padding (every 32-bit picture SDL_image decodes) are copied in one go, into
    // memory that is not cleared first.
    image.rgba.assign(pixels, pixels + row * static_cast<std::size_t>(rgba->h));
  } else {
    image.rgba.resize(row * static_cast<std::size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y)
      SDL_memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row, pixels + static_cast<std::size_t>(y) * rgba->pitch, row);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

}  // namespace

bool ImageIO::SavePng(const PixelImage& image, const std::filesystem::path& file, std::string* error) {
  // A file being decoded ahead is read as it was before this write.
  Ahead().Wait();
  if (image.Empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  return PngStream::Write(
      file, image.width, image.height,
      [&](int y, int count, std::uint8_t* rgba) {
        std::memcpy(rgba, image.rgba.data() + static_cast<std::size_t>(y) * stride, stride * static_cast<std::size_t>(count));
        return true;
      },
      error);
}

}  // namespace Engine
