/*
 * Builds ready-made tweens for interface widgets by handing a getter and a setter to the generic
 * factories in Tween, then tying the result to the widget. The lambdas hold raw widget pointers,
 * so the tie matters: the core's update tests the target before it calls them. A null widget gives
 * an empty handle, which counts as done, so awaiting it continues at once.
 */
#include "engine/tween/ui_tweens.h"

namespace Engine {

namespace {
// SetTarget returns a reference to the local parameter; the move hands its shared core to the
// result without another reference count.
Tween Tied(Tween tween, const Object* target) { return std::move(tween.SetTarget(target)); }
}  // namespace

Tween DOColor(Graphic* g, Vec4 end, float duration) {
  if (!g) return {};
  return Tied(Tween::To([g] { return g->Color(); }, [g](const Vec4& c) { g->SetColor(c); }, end, duration), g);
}

Tween DOFade(Graphic* g, float endAlpha, float duration) {
  if (!g) return {};
  return Tied(Tween::To([g] { return g->Alpha(); }, [g](float a) { g->SetAlpha(a); }, endAlpha, duration), g);
}

Tween DOFade(CanvasGroup* group, float endAlpha, float duration) {
  if (!group) return {};
  return Tied(Tween::To([group] { return group->Alpha(); }, [group](float a) { group->SetAlpha(a); }, endAlpha, duration),
              group);
}

Tween DOAnchorPos(RectTransform* rt, Vec2 end, float duration) {
  if (!rt) return {};
  return Tied(
      Tween::To([rt] { return rt->AnchoredPosition(); }, [rt](const Vec2& p) { rt->SetAnchoredPosition(p); }, end, duration),
      rt);
}

Tween DOAnchorPosX(RectTransform* rt, float end, float duration) {
  if (!rt) return {};
  // The other axis is read afresh on each write, so an X and a Y tween can run on the same
  // transform together without undoing each other.
  auto set = [rt](float x) { rt->SetAnchoredPosition({x, rt->AnchoredPosition().y}); };
  return Tied(Tween::To([rt] { return rt->AnchoredPosition().x; }, set, end, duration), rt);
}

Tween DOAnchorPosY(RectTransform* rt, float end, float duration) {
  if (!rt) return {};
  auto set = [rt](float y) { rt->SetAnchoredPosition({rt->AnchoredPosition().x, y}); };
  return Tied(Tween::To([rt] { return rt->AnchoredPosition().y; }, set, end, duration), rt);
}

Tween DOSizeDelta(RectTransform* rt, Vec2 end, float duration) {
  if (!rt) return {};
  return Tied(Tween::To([rt] { return rt->SizeDelta(); }, [rt](const Vec2& s) { rt->SetSizeDelta(s); }, end, duration), rt);
}

Tween DOPunchAnchorPos(RectTransform* rt, Vec2 punch, float duration, int vibrato, float elasticity) {
  if (!rt) return {};
  // Punch works on Vec3 only, so the position gains a zero z on reading and loses it on writing.
  auto get = [rt] { return Vec3(rt->AnchoredPosition(), 0); };
  auto set = [rt](const Vec3& p) { rt->SetAnchoredPosition(Vec2(p)); };
  return Tied(Tween::Punch(get, set, Vec3(punch, 0), duration, vibrato, elasticity), rt);
}

Tween DOShakeAnchorPos(RectTransform* rt, float duration, Vec2 strength, int vibrato, float randomness, bool fadeOut) {
  if (!rt) return {};
  auto get = [rt] { return Vec3(rt->AnchoredPosition(), 0); };
  auto set = [rt](const Vec3& p) { rt->SetAnchoredPosition(Vec2(p)); };
  return Tied(Tween::Shake(get, set, Vec3(strength, 0), duration, vibrato, randomness, fadeOut), rt);
}

}  // namespace Engine
