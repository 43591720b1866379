/*
 * Holds shared code for pictures, textures, the installed platform and low-memory listeners. A
 * PixelImage keeps its pixels either as RGBA bytes or as runs of one colour, with rowStart marking
 * where each row's runs begin; Complete checks either form, ExpandRuns turns runs into bytes and
 * At reads both. The platform and the listeners are file-level state without locking.
 */
#include "engine/platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/platform/low_memory.h"

namespace Engine {

namespace {
std::unique_ptr<Platform> s_platform;

struct LowMemoryListener {
  int id;
  std::function<void()> fn;
};
std::vector<LowMemoryListener> s_lowMemoryListeners;
int s_nextLowMemoryId = 1;
}  // namespace

Color32 ToColor32(const Vec4& c) {
  auto byte = [](float v) {
    // Clamped before the narrowing cast, or 1.2 would become 306 and wrap to 50. Rounding takes
    // 0.5 to 128.
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
  };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

bool PixelImage::Complete() const {
  if (Empty()) return false;
  if (!InRuns()) return rgba.size() == static_cast<std::size_t>(width) * height * 4;
  // One entry more than there are rows, so row y always ends at rowStart[y + 1]. Two rows holding
  // one and two runs give {0, 1, 3}.
  if (rowStart.size() != static_cast<std::size_t>(height) + 1 || rowStart.front() != 0 || rowStart.back() != runs.size())
    return false;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t from = rowStart[static_cast<std::size_t>(y)], to = rowStart[static_cast<std::size_t>(y) + 1];
    if (to < from) return false;
    // Summed in 64 bits so that huge run lengths cannot wrap round to the width.
    std::uint64_t along = 0;
    for (std::uint32_t i = from; i < to; ++i) {
      if (runs[i].length == 0) return false;
      along += runs[i].length;
    }
    if (along != static_cast<std::uint64_t>(width)) return false;
  }
  return true;
}

void PixelImage::ExpandRuns() {
  if (!InRuns()) return;
  // Runs that do not fill the picture's rows exactly leave no pixels rather than too many.
  if (!Complete()) {
    rgba.clear();
    runs.clear();
    rowStart.clear();
    return;
  }
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* out = rgba.data();
  for (const PixelRun& run : runs) {
    // The colour is packed as alpha, red, green, blue from the top byte down, so 0x80FF0000 is
    // written as FF 00 00 80.
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(run.colour >> 16), static_cast<std::uint8_t>(run.colour >> 8),
                                   static_cast<std::uint8_t>(run.colour), static_cast<std::uint8_t>(run.colour >> 24)};
    for (std::uint32_t n = 0; n < run.length; ++n, out += 4) std::memcpy(out, pixel, 4);
  }
  // Swapping with an empty vector gives the memory back, which clear() does not promise.
  std::vector<PixelRun>().swap(runs);
  std::vector<std::uint32_t>().swap(rowStart);
}

TextureId RenderDevice::CreateTextureFromRows(int width, int height, const RowFiller& rows) {
  if (width <= 0 || height <= 0) return 0;
  PixelImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  constexpr int kBand = 32;
  // A height of 70 is asked for in bands of 32, 32 and 6 rows; a filler that returns false ends
  // the work with no texture made.
  for (int y = 0; y < height; y += kBand)
    if (!rows(y, std::min(kBand, height - y), image.rgba.data() + static_cast<std::size_t>(y) * width * 4)) return 0;
  return CreateTexture(image);
}

bool RenderDevice::ReadPixelRows(int y, int count, std::uint8_t* rgba) {
  // Fetches the whole frame on each call, so one call for many rows costs less than many small
  // ones.
  const PixelImage frame = ReadPixels();
  if (frame.Empty() || y < 0 || count <= 0 || y + count > frame.height) return false;
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
  std::memcpy(rgba, frame.rgba.data() + static_cast<std::size_t>(y) * stride, stride * static_cast<std::size_t>(count));
  return true;
}

Color32 PixelImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  if (InRuns()) {
    int start = 0;
    for (std::uint32_t i = rowStart[static_cast<std::size_t>(y)]; i < rowStart[static_cast<std::size_t>(y) + 1]; ++i) {
      // After the addition this is the end of the run: with lengths 1 and 3, x = 1 fails 1 < 1 and
      // takes the second run.
      start += static_cast<int>(runs[i].length);
      if (x < start) {
        const std::uint32_t c = runs[i].colour;
        return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                static_cast<std::uint8_t>(c >> 24)};
      }
    }
    return {0, 0, 0, 0};
  }
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Platform* Platform::Current() { return s_platform.get(); }
// Destroys the platform installed before, so pointers kept from Current() must not outlive this
// call.
void Platform::Install(std::unique_ptr<Platform> platform) { s_platform = std::move(platform); }
void Platform::Uninstall() { s_platform.reset(); }

int LowMemory::Subscribe(std::function<void()> listener) {
  const int id = s_nextLowMemoryId++;
  s_lowMemoryListeners.push_back({id, std::move(listener)});
  return id;
}

void LowMemory::Unsubscribe(int id) {
  std::erase_if(s_lowMemoryListeners, [id](const LowMemoryListener& l) { return l.id == id; });
}

void LowMemory::Raise() {
  // A copy, so listeners may unsubscribe (or subscribe others) while the notice goes round.
  const auto listeners = s_lowMemoryListeners;
  // A listener removed by another during the round is still called this time; one added waits for
  // the next notice.
  for (const auto& l : listeners)
    if (l.fn) l.fn();
}

// The id counter keeps going, so an id from before the reset cannot remove a later listener.
void LowMemory::Reset() { s_lowMemoryListeners.clear(); }

}  // namespace Engine
