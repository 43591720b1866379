#include "engine/platform/platform.h"

#include <algorithm>
#include <cmath>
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
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
  };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Color32 PixelImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Platform* Platform::Current() { return s_platform.get(); }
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
  for (const auto& l : listeners)
    if (l.fn) l.fn();
}

void LowMemory::Reset() { s_lowMemoryListeners.clear(); }

}  // namespace Engine
