#pragma once
// The project's named layers (0-31). Scene files, layer masks and finds use these names.
#include <array>
#include <string>
#include <string_view>

namespace Engine {

class Layers {
 public:
  // -1 when no layer has that name.
  static int NameToLayer(std::string_view name) {
    for (int i = 0; i < 32; ++i)
      if (!Names()[i].empty() && Names()[i] == name) return i;
    return -1;
  }
  static std::string_view LayerToName(int layer) { return layer >= 0 && layer < 32 ? Names()[layer] : ""; }
  static const std::array<std::string_view, 32>& Names() {
    static const std::array<std::string_view, 32> names = {
        "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Grid", "BathObj", "Character", "House"};
    return names;
  }
};

}  // namespace Engine
