/*
 * Builds sprites from a texture rectangle and converts that rectangle, measured from the bottom,
 * into device coordinates measured from the top.
 */
#include "engine/render/sprite.h"

namespace Engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Vec4 rect, Vec2 pivot, float pixelsPerUnit) {
  auto s = std::make_shared<Sprite>();
  if (texture && (rect.z <= 0 || rect.w <= 0))
    rect = Vec4(0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
  s->_texture = std::move(texture);
  s->_rect = rect;
  s->_pivot = pivot;
  s->_pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  return s;
}

Vec4 Sprite::DeviceUv() const {
  if (!_texture || _texture->Width() <= 0 || _texture->Height() <= 0) return {0, 0, 1, 1};
  const float tw = static_cast<float>(_texture->Width());
  const float th = static_cast<float>(_texture->Height());
  const float u0 = _rect.x / tw, u1 = (_rect.x + _rect.z) / tw;
  // With a texture 100 high, a rect at y 20 of height 30 gives v0 0.5 for its top edge and v1 0.8
  // for its bottom.
  const float v1 = 1.0f - _rect.y / th, v0 = 1.0f - (_rect.y + _rect.w) / th;
  return {u0, v0, u1, v1};
}

}  // namespace Engine
