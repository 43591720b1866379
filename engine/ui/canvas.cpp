/*
 * Keeps a root overlay canvas sized to the screen and answers which canvas, scale and camera
 * apply. Enabling a canvas applies the size and registers a screen listener that applies it again;
 * disabling removes the listener and releases the rect transform. Only enabled canvases higher up
 * count when looking for the root.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"

namespace Engine {

bool Canvas::IsRootCanvas() const {
  for (SceneObject* o = Owner()->Parent(); o; o = o->Parent())
    for (Canvas* c : o->GetComponents<Canvas>())
      if (c->Enabled()) return false;
  return true;
}

bool Canvas::IsSortingRoot() const { return overrideSorting || IsRootCanvas(); }

// The walk goes on to the top, so the last enabled canvas found, the outermost, wins.
Canvas* Canvas::RootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (SceneObject* o = Owner()->Parent(); o; o = o->Parent())
    for (Canvas* c : o->GetComponents<Canvas>())
      if (c->Enabled()) root = c;
  return root;
}

float Canvas::ScaleFactor() const {
  // A scale of zero or less falls back to 1, because UpdateDriven divides by the result.
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  const float fw = w / referenceResolution.x, fh = h / referenceResolution.y;
  if (screenMatchMode == ScreenMatchMode::Expand) return std::min(fw, fh);
  if (screenMatchMode == ScreenMatchMode::Shrink) return std::max(fw, fh);
  // On a 3840 x 1080 screen with a 1920 x 1080 reference, the factors are 2 and 1: Expand gives 1,
  // Shrink 2, and a match of 0.5 gives 2^0.5, about 1.41.
  const float lw = std::log2(fw), lh = std::log2(fh);
  return std::exp2(lw + (lh - lw) * matchWidthOrHeight);
}

const Camera* Canvas::EventCamera() const {
  if (RootCanvas()->IsOverlay()) return nullptr;
  return Camera::Main();
}

void Canvas::UpdateDriven() {
  auto* rt = GetRectTransform();
  if (!rt) return;
  // A canvas that stops qualifying, for example by becoming nested, gives up the driven values
  // here.
  if (!IsRootCanvas() || !IsOverlay() || !IsActiveAndEnabled()) {
    if (rt->IsDriven()) rt->SetDriven(false);
    return;
  }
  const float s = ScaleFactor();
  const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  // At 3840 x 2160 with scale 2, the rect is 1920 x 1080 units, centred at pixel (1920, 1080).
  rt->SetDriven(true, Vec2(w / s, h / s), Vec3(w * 0.5f, h * 0.5f, 0), s);
}

void Canvas::Awake() {
  // Interface trees need rect transforms all the way up to the canvas.
  if (!GetRectTransform()) Owner()->ReplaceTransform(std::make_unique<RectTransform>());
}

void Canvas::OnEnable() {
  UpdateDriven();
  // The listener holds a Ref and looks the canvas up on each call, so it does nothing once the
  // canvas is gone.
  Ref<Canvas> self(this);
  _screenListener = Screen::AddListener([self] {
    if (Canvas* c = self.Get()) c->UpdateDriven();
  });
}

void Canvas::OnDisable() {
  Screen::RemoveListener(_screenListener);
  _screenListener = 0;
  if (auto* rt = GetRectTransform(); rt && rt->IsDriven()) rt->SetDriven(false);
}

SceneObject* CreateUiObject(std::string name, SceneObject* parent) {
  return World::CreateObject(std::move(name), parent, std::make_unique<RectTransform>());
}

}  // namespace Engine
