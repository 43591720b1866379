/*
 * Looks layers up in one table of 32 slots, where the index is both the layer number and its bit
 * in a mask. "Water" and "UI" give 16 | 32 = 48; repeated names change nothing.
 */
#include "engine/physics/layer_mask.h"

#include <array>

namespace Engine {

namespace {
// Scene files, physics and the interface all read layers from here.
constexpr std::array<std::string_view, 32> kLayerNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Grid", "BathObj", "Character", "House",
};
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // The table has more slots than listed names and the rest are empty, so an empty name would
  // match one.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (kLayerNames[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return {};
  return std::string(kLayerNames[layer]);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names)
    if (const int layer = NameToLayer(n); layer >= 0) mask |= 1 << layer;
  return mask;
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
  int mask = 0;
  for (const auto& n : names)
    if (const int layer = NameToLayer(n); layer >= 0) mask |= 1 << layer;
  return mask;
}

}  // namespace Engine
