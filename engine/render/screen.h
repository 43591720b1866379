#pragma once
// The size of the screen in pixels (the window's drawable area, or the headless surface).
// The renderer keeps it current; canvases listen for changes to rescale.
#include <functional>

namespace Engine {

class Screen {
 public:
  static int Width() { return s_width; }
  static int Height() { return s_height; }
  // Notifies the listeners when the size really changes.
  static void SetSize(int width, int height);
  static int AddListener(std::function<void()> listener);
  static void RemoveListener(int id);
  // Back to 1920 x 1080 (listeners stay: they belong to live components).
  static void Reset() { SetSize(1920, 1080); }

 private:
  static inline int s_width = 1920;
  static inline int s_height = 1080;
};

}  // namespace Engine
