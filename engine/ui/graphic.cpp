/*
 * Resolves an element's canvas, colour and hit test, and draws its local rectangle by carrying the
 * corners through the world matrix and, when there is a camera, on to the screen.
 */
#include "engine/ui/graphic.h"

#include <cmath>

#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

namespace Engine {

RectTransform* Graphic::GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

Canvas* Graphic::GetCanvas() const {
  // The search includes the element's own object and passes over disabled canvases.
  for (SceneObject* o = Owner(); o; o = o->Parent())
    for (Canvas* c : o->GetComponents<Canvas>())
      if (c->Enabled()) return c;
  return nullptr;
}

Vec4 Graphic::DrawColor(float groupAlpha) const {
  Vec4 c = color * _tint;
  c.a *= groupAlpha;
  return c;
}

bool Graphic::Raycast(Vec2 screen, const Camera* camera) const {
  const RectTransform* rt = GetRectTransform();
  return rt && rt->ContainsScreenPoint(screen, camera);
}

void Graphic::DrawLocalRect(UiDrawContext& ctx, Vec4 r, TextureId texture, Vec4 uv, Color32 colour) const {
  if (r.z == 0 || r.w == 0 || colour.a == 0) return;
  const Mat4 m = GetTransform()->LocalToWorldMatrix();
  const Vec3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.w, 0}, {r.x + r.z, r.y + r.w, 0}, {r.x + r.z, r.y, 0}};
  Vec2 s[4];
  for (int i = 0; i < 4; ++i) {
    const Vec3 w = Vec3(m * Vec4(local[i], 1));
    s[i] = ctx.camera ? Vec2(ctx.camera->WorldToScreenPoint(w)) : Vec2(w);
  }
  // Tested on the final corners, so a camera view can qualify too. A mirrored rectangle fails the
  // last two comparisons and goes to DrawQuad, as its width or height would be negative.
  const bool straight = std::abs(s[0].x - s[1].x) < 1e-3f && std::abs(s[0].y - s[3].y) < 1e-3f &&
                        s[3].x > s[0].x && s[1].y > s[0].y;
  if (straight) {
    ctx.painter.DrawRect(texture, Vec4(s[0].x, s[0].y, s[3].x - s[0].x, s[1].y - s[0].y), uv, colour);
    return;
  }
  // The corners start at the local origin corner and go up first; device v grows downwards, so the
  // lower corners take uv.w.
  const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
  ctx.painter.DrawQuad(texture, s, uvs, colour);
}

}  // namespace Engine
