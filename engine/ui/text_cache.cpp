#include "engine/ui/text_cache.h"

#include <map>
#include <string>
#include <tuple>

#include "engine/platform/platform.h"

namespace Engine {

namespace {
struct Key {
  FontHandle font;
  std::uint32_t rgb;
  std::string text;
  bool operator<(const Key& o) const { return std::tie(font, rgb, text) < std::tie(o.font, o.rgb, o.text); }
};
struct Entry {
  std::shared_ptr<Texture> texture;
  long long lastUsed = 0;
  std::uint32_t generation = 0;  // of the device that holds the texture's pixels
  std::size_t bytes = 0;
};
struct CacheState {
  std::map<Key, Entry> entries;
  long long frame = 0;
  int renders = 0;
  std::size_t bytes = 0;
};
CacheState& S() {
  static CacheState s;
  return s;
}
// Below this many entries and bytes nothing is dropped; above either, what has not been drawn
// for a second goes (long texts, such as a quiz's explanations, take a megabyte each, and a
// screen that is left takes all of its texts with it; they are rendered again if it comes back).
constexpr std::size_t kKeepAbove = 256;
constexpr std::size_t kKeepBytes = 2u << 20;
constexpr long long kUnusedFrames = 60;

std::uint32_t DeviceGeneration() {
  Platform* p = Platform::Current();
  return p ? p->Device().Generation() : 0;
}
}  // namespace

const Texture* TextCache::Get(FontHandle font, std::string_view text, Color32 c) {
  if (text.empty() || !font) return nullptr;
  auto& s = S();
  Key key{font, (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b,
          std::string(text)};
  const std::uint32_t generation = DeviceGeneration();
  auto it = s.entries.find(key);
  // The texture keeps its pixels only on the device, so a new device means rendering again.
  if (it != s.entries.end() && it->second.generation != generation) {
    s.bytes -= it->second.bytes;
    s.entries.erase(it);
    it = s.entries.end();
  }
  if (it == s.entries.end()) {
    PixelImage image = FontRaster::Render(font, text, Color32{c.r, c.g, c.b, 255});
    ++s.renders;
    const std::size_t bytes = image.rgba.size();
    std::shared_ptr<Texture> texture;
    if (!image.Empty()) {
      texture = std::make_shared<Texture>(std::move(image));
      texture->LetPixelsGoOnUpload();
    }
    it = s.entries.emplace(std::move(key), Entry{std::move(texture), 0, generation, bytes}).first;
    s.bytes += bytes;
  }
  it->second.lastUsed = s.frame;
  return it->second.texture.get();
}

void TextCache::EndFrame() {
  auto& s = S();
  ++s.frame;
  if (s.entries.size() <= kKeepAbove && s.bytes <= kKeepBytes) return;
  std::erase_if(s.entries, [&](const auto& kv) {
    if (s.frame - kv.second.lastUsed <= kUnusedFrames) return false;
    s.bytes -= kv.second.bytes;
    return true;
  });
}

int TextCache::Size() { return static_cast<int>(S().entries.size()); }
int TextCache::RenderCount() { return S().renders; }
void TextCache::Clear() {
  S().entries.clear();
  S().bytes = 0;
}

}  // namespace Engine
