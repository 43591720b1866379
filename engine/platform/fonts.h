#pragma once
// Font rasterisation for the text renderer: open a font file at a pixel size, measure and render
// UTF-8 strings to RGBA pixels. The implementation sits in the platform layer (SDL_ttf).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/render_device.h"

namespace Engine {

using FontHandle = std::uint32_t;  // 0 means "could not open"

class FontRaster {
 public:
  // Opens (or reuses) a font file at a pixel size. Only the sizes used last stay open; a handle
  // stays good, its font opened again when it is next used.
  static FontHandle Open(const std::string& file, int pixelSize);
  // How many fonts are open now (for tests and diagnostics).
  static int OpenFaces();
  // Advance width of a string in pixels.
  static int MeasureWidth(FontHandle font, std::string_view utf8);
  static int LineHeight(FontHandle font);
  static int Ascent(FontHandle font);
  // Anti-aliased text in one colour on a transparent background; empty for an empty string.
  static PixelImage Render(FontHandle font, std::string_view utf8, Color32 color);
  // Closes every font (World resets do not need this; the application calls it at exit).
  static void CloseAll();
};

}  // namespace Engine
