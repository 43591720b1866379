#pragma once
// The interface as drawn this frame: every visible element in drawing order (canvases by sorting
// order, then hierarchy order), with what its canvas groups and masks make of it. The renderer
// draws this list; the event system raycasts it from the back.
#include <vector>

#include "engine/math/math.h"

namespace Engine {

class Graphic;
class Canvas;
class Camera;
class Painter;

struct UiElement {
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;  // the sorting root it is drawn with
  const Camera* camera = nullptr;
  int sortingOrder = 0;
  float alpha = 1;
  bool blocksRaycasts = true;
  bool hasClip = false;
  Vec4 clip{0};  // screen rectangle
};

class UiGraph {
 public:
  // Lays out dirty layout groups first, so what is drawn and hit matches the composition.
  static std::vector<UiElement> Collect();
  // Between changes of the hierarchy (World::StructureVersion) a collection goes through the
  // objects that add to it as the last walk met them, not through the whole tree (on by
  // default; off walks every time, for comparisons).
  static void SetKeepsStructure(bool on);
  // Draws the whole interface (the renderer's overlay pass).
  static void Draw(Painter& painter);
  // Registers the interface's overlay pass with the renderer (idempotent).
  static void Install();
};

}  // namespace Engine
