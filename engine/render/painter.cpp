/*
 * Turns drawing in lower-left-origin screen coordinates into calls on a device whose rows run
 * downwards. Whole textures go out as rectangle copies, while other texture coordinates become a
 * quad of two triangles. Clips are stored already intersected with those below them, so the top
 * entry alone decides what is visible, and each push or pop sends it to the device.
 */
#include "engine/render/painter.h"

#include <algorithm>
#include <cmath>

namespace Engine {

// The height is read once, so a painter must not outlive a change of the device's size.
Painter::Painter(RenderDevice& device) : _device(device), _height(static_cast<float>(device.Height())) {}

void Painter::DrawRect(TextureId texture, Vec4 r, Vec4 uv, Color32 color) {
  if (r.z <= 0 || r.w <= 0 || color.a == 0 || ClippedAway()) return;
  // The rectangle's upper edge, measured from the top: with height 600, y 100 and h 50 it is 450.
  const float top = _height - (r.y + r.w);
  if (!texture) {
    _device.FillRect(r.x, top, r.z, r.w, color);
    return;
  }
  // Copies of the whole texture go through the device's rectangle copy; parts and flips too,
  // unless the coordinates are reversed, which only geometry can draw.
  if (uv.x <= uv.z && uv.y <= uv.w && uv == Vec4(0, 0, 1, 1)) {
    _device.DrawTexture(texture, nullptr, r.x, top, r.z, r.w, color);
    return;
  }
  const Vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.w}, {r.x + r.z, r.y + r.w}, {r.x + r.z, r.y}};
  // Here v grows downwards, so the lower corners take uv.w and the upper ones uv.y.
  const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
  DrawQuad(texture, corners, uvs, color);
}

void Painter::DrawQuad(TextureId texture, const Vec2 corners[4], const Vec2 uvs[4], Color32 color) {
  if (color.a == 0 || ClippedAway()) return;
  RenderVertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = RenderVertex{{corners[i].x, _height - corners[i].y}, color, uvs[i]};
  // Two triangles sharing the diagonal from corner 0 to corner 2.
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  _device.DrawGeometry(texture, v, 4, idx, 6);
}

void Painter::DrawImage(TextureId texture, int width, int height, Vec2 lowerLeft, Color32 color) {
  if (!texture || color.a == 0 || ClippedAway()) return;
  // Whole-pixel positions keep the unscaled copy aligned with the device's pixels.
  const float x = std::round(lowerLeft.x);
  const float top = std::round(_height - (lowerLeft.y + height));
  _device.DrawTexture(texture, nullptr, x, top, static_cast<float>(width), static_cast<float>(height), color);
}

void Painter::PushClip(Vec4 r) {
  if (!_clips.empty()) {
    const Vec4 c = _clips.back();
    const float x0 = std::max(c.x, r.x), y0 = std::max(c.y, r.y);
    const float x1 = std::min(c.x + c.z, r.x + r.z), y1 = std::min(c.y + c.w, r.y + r.w);
    // Clips that do not meet give a zero size instead of a negative one, and ClippedAway then
    // stops the drawing. The entry is still pushed, so pushes and pops stay paired.
    r = Vec4(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
  }
  _clips.push_back(r);
  ApplyClip();
}

void Painter::PopClip() {
  if (!_clips.empty()) _clips.pop_back();
  ApplyClip();
}

void Painter::ApplyClip() {
  if (_clips.empty()) {
    _device.SetClip(nullptr);
    return;
  }
  const Vec4 c = _clips.back();
  // Rounds outwards so partly covered pixels stay inside: x 10.4 with width 5.2 becomes 10 to 16.
  const int x0 = static_cast<int>(std::floor(c.x));
  const int x1 = static_cast<int>(std::ceil(c.x + c.z));
  const int top = static_cast<int>(std::floor(_height - (c.y + c.w)));
  const int bottom = static_cast<int>(std::ceil(_height - c.y));
  DeviceRect r{x0, top, x1 - x0, bottom - top};
  _device.SetClip(&r);
}

}  // namespace Engine
