#pragma once
// Rendered strings kept as textures, one per font, size, colour and string, so a text that does
// not change costs only a copy per frame. Entries unused for a while are dropped.
#include <memory>
#include <string_view>

#include "engine/platform/fonts.h"
#include "engine/render/texture.h"

namespace Engine {

class TextCache {
 public:
  // The texture of a string in an opaque colour (alpha is applied when drawing); null for "".
  static const Texture* Get(FontHandle font, std::string_view text, Color32 rgb);
  // Called once per drawn frame: forgets entries not used for a number of frames.
  static void EndFrame();
  static int Size();
  static int RenderCount();  // strings rendered since start (tests check the cache works)
  static void Clear();
};

}  // namespace Engine
