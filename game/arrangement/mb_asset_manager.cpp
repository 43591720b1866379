/*
 * Keeps a class-wide list of the furniture under one object and finds a piece in it by name. Awake
 * fills the list, so a lookup before it has run returns nothing.
 */
#include "game/arrangement/mb_asset_manager.h"

#include "engine/core/scene_object.h"
#include "framework/core/k_framework_state.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbAssetManager, "Kavo.Mossbrick.MbAssetManager");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbAssetManager::ResetClassState(); }), true);
}

void MbAssetManager::Awake() {
  s_instance = this;
  s_furnitureAssets.clear();
  for (MbFurniture* f : Owner()->GetComponentsInChildren<MbFurniture>(true)) {
    // The object's name replaces whatever AssetName held, so renaming the object changes the key
    // GetFurnitureAsset matches.
    f->AssetName = f->Owner()->Name();
    s_furnitureAssets.emplace_back(f);
  }
}

MbFurniture* MbAssetManager::GetFurnitureAsset(const std::string& name) {
  for (const auto& f : s_furnitureAssets)
    if (f && f->AssetName == name) return f.Get();
  return nullptr;
}

void MbAssetManager::ResetClassState() {
  s_instance.Reset();
  s_furnitureAssets.clear();
}

}  // namespace Kavo::Mossbrick
