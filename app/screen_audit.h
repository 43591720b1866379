#pragma once
// Checks of what a screen looks like to a child, run on the screen as it is shown now: that every
// control a child can reach lies wholly inside the screen and overlaps no other one, and that
// every readable label stands out from what is drawn behind it (measured on rendered pixels).
// Screens hidden under a dimmed box or popup are not reachable and are left out of both.
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace Engine {
class SceneObject;
}

namespace Mossbrick {

class ScreenAudit {
 public:
  struct Control {
    std::string path;
    Engine::Vec4 rect;  // screen pixels: lower-left x, y, width, height
  };
  struct Label {
    std::string path;
    std::string text;
    int fontSize = 0;
    double ratio = 0;     // measured contrast, low end of the glyph pixels
    double required = 0;  // 4.5, or 3 for large text
    int pixels = 0;       // glyph pixels measured
  };

  // Active, interactable controls (buttons, fields, sliders, toggles) whose centre a tap would
  // reach.
  static std::vector<Control> ReachableControls();
  // One line per fault: a reachable control that reaches past the screen's edge, or two that
  // overlap (by more than `tolerance` pixels each way).
  static std::vector<std::string> LayoutFaults(float tolerance = 1.0f);

  // Every active text with something to show that is not covered by a later layer, with its
  // contrast measured from two renders of the current frame: as shown, and with the texts hidden.
  static std::vector<Label> MeasureLabels();
  // One line per label below its required ratio.
  static std::vector<std::string> ContrastFaults(const std::vector<Label>& labels);

  // Contrast of two linear-light luminances (WCAG): (lighter + 0.05) / (darker + 0.05).
  static double ContrastRatio(double luminanceA, double luminanceB);
  static double Luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Texts of this size (in 1920 x 1080 reference pixels) and larger count as large.
  static constexpr int kLargeTextSize = 32;
};

}  // namespace Mossbrick
