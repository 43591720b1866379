#pragma once
// MbAssetManager: the furniture library, made of the MbFurniture components under its object;
// each piece is named after its own object and found by that name.
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "game/arrangement/mb_furniture.h"
#include "game/shell/mb_base_object.h"

namespace Kavo::Mossbrick {

class MbAssetManager : public MbBaseObject {
 public:
  static MbAssetManager* Instance() { return s_instance.Get(); }
  static const std::vector<Engine::Ref<MbFurniture>>& FurnitureAssets() { return s_furnitureAssets; }
  // The first piece whose AssetName is exactly `name`, or none.
  static MbFurniture* GetFurnitureAsset(const std::string& name);

  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(MbAssetManager, (MbBaseObject), (), (), ())

 protected:
  void Awake() override;

 private:
  static inline Engine::Ref<MbAssetManager> s_instance;
  static inline std::vector<Engine::Ref<MbFurniture>> s_furnitureAssets;
};

}  // namespace Kavo::Mossbrick
