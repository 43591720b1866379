#pragma once
// A canvas: the root of a tree of interface elements. Screen-space overlay canvases cover the
// screen, scaled from a reference resolution (1920 x 1080) so the layout keeps its proportions on
// any screen, and are drawn over the 3D view in sorting order; world-space canvases sit in the
// scene (head-up items) and are seen through the main camera.
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

class Camera;

BOOST_DEFINE_ENUM_CLASS(RenderMode, ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace)
BOOST_DEFINE_ENUM_CLASS(ScaleMode, ConstantPixelSize, ScaleWithScreenSize)
// How a canvas that scales with the screen picks its factor: Expand takes the smaller of the width
// and height factors, so the whole reference area always fits and the canvas grows along the
// longer side (the layout anchors to the edges); Shrink takes the larger; MatchWidthOrHeight
// blends the two by matchWidthOrHeight.
BOOST_DEFINE_ENUM_CLASS(ScreenMatchMode, Expand, Shrink, MatchWidthOrHeight)

class Canvas : public Behaviour {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  // A nested canvas with its own sorting order is drawn as a canvas of its own.
  bool overrideSorting = false;
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1920, 1080};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
  // 0 scales with the width, 1 with the height, in between a logarithmic blend.
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;  // for ConstantPixelSize

  bool IsRootCanvas() const;
  // Roots and nested canvases that sort on their own.
  bool IsSortingRoot() const;
  bool IsOverlay() const { return renderMode != RenderMode::WorldSpace; }
  Canvas* RootCanvas() const;
  // The scale from reference units to screen pixels on a root overlay canvas.
  float ScaleFactor() const;
  // The camera that sees a world-space canvas (the main camera); null for overlays.
  const Camera* EventCamera() const;
  RectTransform* GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

  // Re-applies the screen size to a root overlay canvas.
  void UpdateDriven();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _screenListener = 0;
};
BOOST_DESCRIBE_STRUCT(Canvas, (Behaviour),
                      (renderMode, sortingOrder, overrideSorting, uiScaleMode, referenceResolution, screenMatchMode,
                       matchWidthOrHeight, scaleFactor))

// Fades and locks a whole subtree: alpha multiplies the drawing, interactable switches the
// selectables below, blocksRaycasts lets the pointer through when false.
class CanvasGroup : public Behaviour {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  float Alpha() const { return alpha; }
  void SetAlpha(float a) { alpha = a; }
};
BOOST_DESCRIBE_STRUCT(CanvasGroup, (Behaviour), (alpha, interactable, blocksRaycasts, ignoreParentGroups, SetAlpha))

// Creates an active interface object (with a rect transform) under `parent`.
SceneObject* CreateUiObject(std::string name, SceneObject* parent = nullptr);

}  // namespace Engine
