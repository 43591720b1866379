/*
 * Switches the canvas between following the screen's width and its height, checked on enabling and
 * again every frame.
 */
#include "game/quiz/mb_canvas_fit.h"

#include "engine/core/scene_object.h"
#include "engine/render/screen.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbCanvasFit, "Kavo.Mossbrick.MbCanvasFit");

void MbCanvasFit::Awake() { _canvas = Owner()->GetComponent<Engine::Canvas>(); }

void MbCanvasFit::OnEnable() { Fit(); }

void MbCanvasFit::LateUpdate() { Fit(); }

void MbCanvasFit::Fit() {
  Engine::Canvas* canvas = _canvas.Get();
  if (!canvas || canvas->referenceResolution.x <= 0 || canvas->referenceResolution.y <= 0) return;
  const float w = static_cast<float>(Engine::Screen::Width()), h = static_cast<float>(Engine::Screen::Height());
  if (w <= 0 || h <= 0) return;
  // Compares aspect ratios without dividing: 2400 x 1080 against a 1920 x 1080 reference gives
  // 2,592,000 > 2,073,600, so height is followed.
  const bool wider = w * canvas->referenceResolution.y > h * canvas->referenceResolution.x;
  const float match = wider ? 1.0f : 0.0f;
  // Spares the canvas an update on frames where the choice stands.
  if (canvas->matchWidthOrHeight == match) return;
  canvas->matchWidthOrHeight = match;
  canvas->UpdateDriven();
}

}  // namespace Kavo::Mossbrick
