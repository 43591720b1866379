#pragma once
// Tween shortcuts for interface widgets: colour and alpha of graphics (images, texts), the alpha
// of canvas groups, and the anchored position and size of rect transforms. Each tween is tied to
// its widget and stops quietly when the widget goes away. Null widgets give an empty tween.
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

Tween DOColor(Graphic* g, Vec4 end, float duration);
Tween DOFade(Graphic* g, float endAlpha, float duration);
Tween DOFade(CanvasGroup* group, float endAlpha, float duration);
Tween DOAnchorPos(RectTransform* rt, Vec2 end, float duration);
Tween DOAnchorPosX(RectTransform* rt, float end, float duration);
Tween DOAnchorPosY(RectTransform* rt, float end, float duration);
Tween DOSizeDelta(RectTransform* rt, Vec2 end, float duration);
Tween DOPunchAnchorPos(RectTransform* rt, Vec2 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween DOShakeAnchorPos(RectTransform* rt, float duration, Vec2 strength = Vec2(100), int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);

}  // namespace Engine
