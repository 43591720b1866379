/*
 * Works out which part of its rectangle and of the sprite's texture an image covers, then hands
 * both to DrawLocalRect. DrawnRect fits the aspect ratio first and cuts for the fill second, so
 * the fill fraction applies to the fitted sprite.
 */
#include "engine/ui/image.h"

#include <algorithm>

namespace Engine {

void Image::SetNativeSize() {
  auto* rt = GetRectTransform();
  if (!rt || !sprite) return;
  rt->anchorMax = rt->anchorMin;
  rt->sizeDelta = sprite->Size();
}

// Without a sprite the answer is 0, not the base class's -1 for no preference.
float Image::PreferredWidth() const { return sprite ? sprite->Size().x : 0; }
float Image::PreferredHeight() const { return sprite ? sprite->Size().y : 0; }

Vec4 Image::DrawnRect(Vec4* uvOut) const {
  const RectTransform* rt = GetRectTransform();
  Vec4 r = rt ? rt->Rect() : Vec4(0);
  Vec4 uv = sprite ? sprite->DeviceUv() : Vec4(0, 0, 1, 1);
  if (preserveAspect && sprite && sprite->Size().x > 0 && sprite->Size().y > 0 && r.z > 0 && r.w > 0) {
    const float spriteAspect = sprite->Size().x / sprite->Size().y;
    const float rectAspect = r.z / r.w;
    const Vec2 pivot = rt->pivot;
    if (envelopeAspect) {
      // Grow past the rectangle along one side until the sprite covers it; what lies beyond the
      // screen is simply not drawn (full-screen backgrounds).
      if (spriteAspect > rectAspect) {
        const float w = r.w * spriteAspect;
        r.x -= (w - r.z) * pivot.x;
        r.z = w;
      } else {
        // A 100 by 100 sprite in a 200 by 100 rectangle gets h = 200; with pivot.y 0.5, y drops by
        // 50 and the overflow is equal on both sides.
        const float h = r.z / spriteAspect;
        r.y -= (h - r.w) * pivot.y;
        r.w = h;
      }
    } else if (spriteAspect > rectAspect) {
      const float h = r.z / spriteAspect;
      r.y += (r.w - h) * pivot.y;
      r.w = h;
    } else {
      // The same sprite fitted inside gets w = 100 and, with pivot.x 0.5, x grows by 50.
      const float w = r.w * spriteAspect;
      r.x += (r.z - w) * pivot.x;
      r.z = w;
    }
  }
  if (type == ImageType::Filled) {
    const float f = std::clamp(fillAmount, 0.0f, 1.0f);
    if (fillMethod == FillMethod::Horizontal) {
      // Size and uv shrink by the same fraction, so the sprite is cut, not squeezed. At 0.25 a
      // width of 200 becomes 50, and u from 0 to 1 becomes 0 to 0.25, or 0.75 to 1 from the other
      // origin.
      const float w = r.z * f;
      const float du = (uv.z - uv.x) * f;
      if (fillOrigin == 0) {
        r.z = w;
        uv.z = uv.x + du;
      } else {
        r.x += r.z - w;
        r.z = w;
        uv.x = uv.z - du;
      }
    } else {
      const float h = r.w * f;
      const float dv = (uv.w - uv.y) * f;
      if (fillOrigin == 0) {  // from the bottom: keep the bottom rows (device v grows downwards)
        r.w = h;
        uv.y = uv.w - dv;
      } else {
        r.y += r.w - h;
        r.w = h;
        uv.w = uv.y + dv;
      }
    }
  }
  if (uvOut) *uvOut = uv;
  return r;
}

void Image::Draw(UiDrawContext& ctx) {
  Vec4 uv;
  const Vec4 r = DrawnRect(&uv);
  const TextureId tex = (sprite && sprite->GetTexture()) ? sprite->GetTexture()->DeviceTexture() : 0;
  DrawLocalRect(ctx, r, tex, uv, ToColor32(DrawColor(ctx.alpha)));
}

}  // namespace Engine
