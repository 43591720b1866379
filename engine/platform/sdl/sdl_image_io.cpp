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

namespace Engine {

namespace {

struct Growing {
  std::vector<Uint8>* bytes;
  std::size_t at = 0;
};

Sint64 GrowingSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<Growing*>(rw->hidden.unknown.data1)->bytes->size()); }

Sint64 GrowingSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* g = static_cast<Growing*>(rw->hidden.unknown.data1);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(g->at) : GrowingSize(rw);
  if (base + offset < 0) return SDL_SetError("seek before the start");
  g->at = static_cast<std::size_t>(base + offset);
  return static_cast<Sint64>(g->at);
}

std::size_t GrowingRead(SDL_RWops*, void*, std::size_t, std::size_t) { return 0; }

std::size_t GrowingWrite(SDL_RWops* rw, const void* data, std::size_t size, std::size_t count) {
  auto* g = static_cast<Growing*>(rw->hidden.unknown.data1);
  const std::size_t n = size * count;
  if (g->bytes->size() < g->at + n) g->bytes->resize(g->at + n);
  std::memcpy(g->bytes->data() + g->at, data, n);
  g->at += n;
  return count;
}

int GrowingClose(SDL_RWops* rw) {
  delete static_cast<Growing*>(rw->hidden.unknown.data1);
  SDL_FreeRW(rw);
  return 0;
}

// An SDL_RWops that writes into `bytes`, which it never owns; SDL_RWclose frees it.
SDL_RWops* MemoryWriter(std::vector<Uint8>& bytes) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->size = GrowingSize;
  rw->seek = GrowingSeek;
  rw->read = GrowingRead;
  rw->write = GrowingWrite;
  rw->close = GrowingClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = new Growing{&bytes};
  return rw;
}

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

// A picture decoded ahead, waiting to be taken. One of long runs of a colour (a background) waits
// as those runs, a fraction of its pixels' size; the rest as they are.
struct Waiting {
  std::optional<PixelImage> image;
  int width = 0, height = 0;
  std::vector<std::uint64_t> runs;  // the pixel's RGBA bytes in the low half, how many in the high
};

Waiting Pack(std::optional<PixelImage> image) {
  Waiting waiting;
  if (!image) return waiting;
  const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
  const std::size_t most = pixels / 16;
  std::vector<std::uint64_t> runs;
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, image->rgba.data() + i * 4, 4);
    if (i > 0 && pixel == last) {
      runs.back() += std::uint64_t{1} << 32;
      continue;
    }
    if (runs.size() >= most) {
      waiting.image = std::move(image);
      return waiting;
    }
    runs.push_back((std::uint64_t{1} << 32) | pixel);
    last = pixel;
  }
  runs.shrink_to_fit();
  waiting.width = image->width;
  waiting.height = image->height;
  waiting.runs = std::move(runs);
  return waiting;
}

std::optional<PixelImage> Unpack(Waiting waiting) {
  if (waiting.runs.empty()) return std::move(waiting.image);
  PixelImage image;
  image.width = waiting.width;
  image.height = waiting.height;
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  std::uint8_t* out = image.rgba.data();
  for (const std::uint64_t run : waiting.runs) {
    const auto pixel = static_cast<std::uint32_t>(run);
    for (std::uint64_t n = run >> 32; n > 0; --n, out += 4) std::memcpy(out, &pixel, 4);
  }
  return image;
}

// Pictures decoded ahead on a thread of their own, by file, with the reason of a failure.
struct Prefetched {
  std::mutex mutex;
  std::thread worker;
  std::map<std::string, std::pair<Waiting, std::string>> done;
  void Wait() {
    if (worker.joinable()) worker.join();
  }
  ~Prefetched() { Wait(); }
};

Prefetched& Ahead() {
  static Prefetched s_ahead;
  return s_ahead;
}

}  // namespace

void ImageIO::Prefetch(std::vector<std::filesystem::path> files) {
  Prefetched& ahead = Ahead();
  ahead.Wait();
  ahead.worker = std::thread([&ahead, files = std::move(files)] {
    for (const auto& file : files) {
      std::string error;
      Waiting image = Pack(Decode(file, &error));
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

std::optional<PixelImage> ImageIO::Load(const std::filesystem::path& file, std::string* error) {
  Prefetched& ahead = Ahead();
  // The picture library is used by one thread at a time, so any load waits for the ones ahead.
  ahead.Wait();
  {
    std::lock_guard lock(ahead.mutex);
    auto it = ahead.done.find(file.string());
    if (it != ahead.done.end()) {
      auto [waiting, why] = std::move(it->second);
      ahead.done.erase(it);
      std::optional<PixelImage> image = Unpack(std::move(waiting));
      if (!image && error) *error = why;
      return image;
    }
  }
  return Decode(file, error);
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
  Ahead().Wait();
  if (image.Empty()) {
    if (error) *error = "empty image";
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                      image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // SDL_image does not check the writes it makes, so a disk that fills up half-way would leave
  // a cut-off file reported as saved: the picture is encoded in memory and written here, where
  // every failure is seen.
  std::vector<Uint8> bytes;
  SDL_RWops* memory = MemoryWriter(bytes);
  const int rc = memory ? IMG_SavePNG_RW(s, memory, 0) : -1;
  if (memory) SDL_RWclose(memory);
  SDL_FreeSurface(s);
  if (rc != 0) {
    if (error) *error = IMG_GetError();
    return false;
  }
  return WriteFile(file, bytes, error);
}

}  // namespace Engine
