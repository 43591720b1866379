#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/fonts.h"

namespace Engine {

namespace {
// A font at one size. Each open face holds a few hundred kilobytes (its tables, shaping data and
// glyph cache), and the interface asks for a score of sizes over a session (titles, buttons, the
// quiz's large marks), a handful at a time; so at most kMaxOpen stay open, the least recently
// used closing first, and a handle whose face was closed opens it again when next used.
struct Face {
  std::string file;
  int pixelSize = 0;
  TTF_Font* font = nullptr;
  std::uint64_t lastUsed = 0;
};
constexpr int kMaxOpen = 8;

struct FontState {
  bool initialised = false;
  std::map<std::pair<std::string, int>, FontHandle> byKey;
  std::vector<Face> faces{Face{}};  // index = handle
  std::uint64_t uses = 0;
  int open = 0;
  // Fonts hold glyph caches of their own; they go at exit even when nobody calls CloseAll.
  ~FontState() {
    for (Face& f : faces)
      if (f.font) TTF_CloseFont(f.font);
    if (initialised) TTF_Quit();
  }
};
FontState& S() {
  static FontState s;
  return s;
}

TTF_Font* OpenFace(const std::string& file, int pixelSize) {
  TTF_Font* font = TTF_OpenFont(file.c_str(), pixelSize);
  if (font) TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
  return font;
}

// Closes the least recently used faces beyond kMaxOpen, never `keep`.
void CloseIdleFaces(FontHandle keep) {
  auto& s = S();
  while (s.open > kMaxOpen) {
    Face* idle = nullptr;
    for (FontHandle h = 1; h < s.faces.size(); ++h)
      if (h != keep && s.faces[h].font && (!idle || s.faces[h].lastUsed < idle->lastUsed)) idle = &s.faces[h];
    if (!idle) return;
    TTF_CloseFont(idle->font);
    idle->font = nullptr;
    --s.open;
  }
}

TTF_Font* Get(FontHandle h) {
  auto& s = S();
  if (h == 0 || h >= s.faces.size()) return nullptr;
  Face& face = s.faces[h];
  face.lastUsed = ++s.uses;
  if (!face.font) {
    face.font = OpenFace(face.file, face.pixelSize);
    if (!face.font) {
      Log::Error("Could not open the font " + face.file + " again: " + TTF_GetError());
      return nullptr;
    }
    ++s.open;
    CloseIdleFaces(h);
  }
  return face.font;
}
}  // namespace

FontHandle FontRaster::Open(const std::string& file, int pixelSize) {
  auto& s = S();
  if (pixelSize < 1) pixelSize = 1;
  auto key = std::make_pair(file, pixelSize);
  if (auto it = s.byKey.find(key); it != s.byKey.end()) return it->second;
  if (!s.initialised) {
    if (TTF_Init() != 0) {
      Log::Error(std::string("Could not start the font renderer: ") + TTF_GetError());
      return 0;
    }
    s.initialised = true;
  }
  TTF_Font* font = OpenFace(file, pixelSize);
  if (!font) {
    Log::Error("Could not open the font " + file + ": " + TTF_GetError());
    s.byKey[key] = 0;
    return 0;
  }
  const FontHandle h = static_cast<FontHandle>(s.faces.size());
  s.faces.push_back(Face{file, pixelSize, font, ++s.uses});
  ++s.open;
  s.byKey[key] = h;
  CloseIdleFaces(h);
  return h;
}

int FontRaster::OpenFaces() { return S().open; }

int FontRaster::MeasureWidth(FontHandle font, std::string_view utf8) {
  TTF_Font* f = Get(font);
  if (!f || utf8.empty()) return 0;
  int w = 0, h = 0;
  const std::string text(utf8);
  TTF_SizeUTF8(f, text.c_str(), &w, &h);
  return w;
}

int FontRaster::LineHeight(FontHandle font) {
  TTF_Font* f = Get(font);
  return f ? TTF_FontLineSkip(f) : 0;
}

int FontRaster::Ascent(FontHandle font) {
  TTF_Font* f = Get(font);
  return f ? TTF_FontAscent(f) : 0;
}

PixelImage FontRaster::Render(FontHandle font, std::string_view utf8, Color32 color) {
  TTF_Font* f = Get(font);
  PixelImage image;
  if (!f || utf8.empty()) return image;
  const std::string text(utf8);
  SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
  if (!s) return image;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return image;
  image.width = rgba->w;
  image.height = rgba->h;
  image.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const Uint8*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
    auto* dst = image.rgba.data() + static_cast<std::size_t>(y) * rgba->w * 4;
    SDL_memcpy(dst, row, static_cast<size_t>(rgba->w) * 4);
    // The colour's own alpha scales the glyph coverage, so translucent text needs no modulation.
    if (color.a != 255)
      for (int x = 0; x < rgba->w; ++x) dst[x * 4 + 3] = static_cast<Uint8>(dst[x * 4 + 3] * color.a / 255);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

void FontRaster::CloseAll() {
  auto& s = S();
  for (Face& f : s.faces)
    if (f.font) TTF_CloseFont(f.font);
  s.faces.assign(1, Face{});
  s.open = 0;
  s.byKey.clear();
  if (s.initialised) TTF_Quit();
  s.initialised = false;
}

}  // namespace Engine
