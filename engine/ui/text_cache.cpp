#include "engine/ui/text_cache.h"

#include <map>
#include <string>
#include <tuple>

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
};
struct CacheState {
  std::map<Key, Entry> entries;
  long long frame = 0;
  int renders = 0;
};
CacheState& S() {
  static CacheState s;
  return s;
}
constexpr std::size_t kKeepAbove = 256;  // below this many entries nothing is dropped
constexpr long long kUnusedFrames = 120;
}  // namespace

const Texture* TextCache::Get(FontHandle font, std::string_view text, Color32 c) {
  if (text.empty() || !font) return nullptr;
  auto& s = S();
  Key key{font, (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b,
          std::string(text)};
  auto it = s.entries.find(key);
  if (it == s.entries.end()) {
    PixelImage image = FontRaster::Render(font, text, Color32{c.r, c.g, c.b, 255});
    ++s.renders;
    it = s.entries.emplace(std::move(key), Entry{image.Empty() ? nullptr : std::make_shared<Texture>(std::move(image)), 0})
             .first;
  }
  it->second.lastUsed = s.frame;
  return it->second.texture.get();
}

void TextCache::EndFrame() {
  auto& s = S();
  ++s.frame;
  if (s.entries.size() <= kKeepAbove) return;
  std::erase_if(s.entries, [&](const auto& kv) { return s.frame - kv.second.lastUsed > kUnusedFrames; });
}

int TextCache::Size() { return static_cast<int>(S().entries.size()); }
int TextCache::RenderCount() { return S().renders; }
void TextCache::Clear() { S().entries.clear(); }

}  // namespace Engine
