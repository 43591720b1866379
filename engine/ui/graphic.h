#pragma once
// Base of every drawn interface element (images, texts): a colour, whether it catches pointer
// raycasts, and drawing into the frame's painter. Colour and alpha are the values tweens animate.
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/platform/render_device.h"
#include "engine/render/painter.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

class Camera;
class Canvas;

struct UiDrawContext {
  Painter& painter;
  float alpha = 1;                  // product of the canvas groups above
  const Camera* camera = nullptr;   // world-space canvases; null on screen-space overlays
};

class Graphic : public Behaviour {
 public:
  Vec4 color{1, 1, 1, 1};
  bool raycastTarget = true;

  Vec4 Color() const { return color; }
  void SetColor(Vec4 c) { color = c; }
  float Alpha() const { return color.a; }
  void SetAlpha(float a) { color.a = a; }

  RectTransform* GetRectTransform() const;
  // The canvas the element is drawn on (nearest enabled canvas above), or null.
  Canvas* GetCanvas() const;

  // A selectable's colour transition multiplies the drawn colour without touching `color`.
  Vec4 Tint() const { return _tint; }
  void SetTint(Vec4 tint) { _tint = tint; }
  // `color` x tint, with the alpha of the canvas groups above.
  Vec4 DrawColor(float groupAlpha) const;

  virtual void Draw(UiDrawContext& context) {}
  // Whether a screen point hits the element (its rectangle by default).
  virtual bool Raycast(Vec2 screen, const Camera* camera) const;

  // Layout sizes in the element's own units; the base has none (-1 = no preference).
  virtual float PreferredWidth() const { return -1; }
  virtual float PreferredHeight() const { return -1; }

 protected:
  // Draws a texture (0 for a plain colour) over a rectangle in local coordinates; straight
  // rectangles on overlays take the cheap copy, the rest go through geometry.
  void DrawLocalRect(UiDrawContext& context, Vec4 localRect, TextureId texture, Vec4 uv, Color32 colour) const;

 private:
  Vec4 _tint{1, 1, 1, 1};
};
BOOST_DESCRIBE_STRUCT(Graphic, (Behaviour), (color, raycastTarget, SetColor, SetAlpha))

// Clips the drawing and the raycasts of everything below it to its own rectangle.
class RectMask2D : public Behaviour {};
BOOST_DESCRIBE_STRUCT(RectMask2D, (Behaviour), ())

}  // namespace Engine
