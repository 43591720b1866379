#pragma once
// Two-dimensional drawing in screen coordinates (pixels, origin lower left) over the device's
// top-down pixels, with a stack of clipping rectangles: what the interface toolkit draws with.
#include <vector>

#include "engine/math/math.h"
#include "engine/platform/render_device.h"

namespace Engine {

class Painter {
 public:
  explicit Painter(RenderDevice& device);
  RenderDevice& Device() { return _device; }
  float ScreenHeight() const { return _height; }

  // An axis-aligned rectangle (x, y, w, h with y the bottom edge) filled with part of a texture:
  // `uv` = u0, v0 (top), u1, v1 (bottom) in device convention. Texture 0 fills with the colour.
  void DrawRect(TextureId texture, Vec4 rect, Vec4 uv, Color32 color);
  // Any quad: corners in screen space, lower left, upper left, upper right, lower right.
  void DrawQuad(TextureId texture, const Vec2 corners[4], const Vec2 uvs[4], Color32 color);
  // A texture at its own size, unscaled, with its lower-left corner at (x, y); the cheapest copy.
  void DrawImage(TextureId texture, int width, int height, Vec2 lowerLeft, Color32 color);

  // Clipping to a screen rectangle (x, y, w, h), intersected with the current one.
  void PushClip(Vec4 rect);
  void PopClip();
  // The current clip in screen coordinates, or nullopt-like empty w when none.
  bool HasClip() const { return !_clips.empty(); }
  Vec4 CurrentClip() const { return _clips.empty() ? Vec4(0) : _clips.back(); }
  // True when the current clip leaves nothing visible (the device could not express it).
  bool ClippedAway() const { return !_clips.empty() && (_clips.back().z <= 0 || _clips.back().w <= 0); }

 private:
  void ApplyClip();
  RenderDevice& _device;
  float _height;
  std::vector<Vec4> _clips;
};

}  // namespace Engine
