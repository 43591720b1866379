#pragma once
// The project's named layers (one table for the whole engine) and layer masks built from names.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class LayerMask {
 public:
  // Layer 2 ("Ignore Raycast") is left out of raycasts that give no mask.
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);
  static constexpr int kEverything = ~0;

  // The layer number of a name, -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  // The name of a layer, empty for an unnamed one.
  static std::string LayerToName(int layer);
  // A mask of the named layers; unknown names add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  static int GetMask(const std::vector<std::string>& names);
};

}  // namespace Engine
