#pragma once
// MbFurniture: a furniture model of the library: its name, icon, placement layer, a bounding box
// kept in a box collider, 45-degree snap turns and the layer's 4-byte save form. It can make a
// placed copy of itself and take over another object as its model.
#include <memory>
#include <string>

#include <boost/describe/enum.hpp>

#include "engine/core/ref.h"
#include "engine/physics/collider.h"
#include "engine/render/sprite.h"
#include "framework/core/k_binary_io.h"
#include "game/shell/mb_base_object.h"

namespace Kavo::Mossbrick {

enum class eBackgroundLayer : std::int32_t { Ground = 0, Wall = 1, Ceiling = 2, Max = 3, None = 4 };
BOOST_DESCRIBE_ENUM(eBackgroundLayer, Ground, Wall, Ceiling, Max, None)

class MbFurniture : public MbBaseObject {
 public:
  std::string AssetName;
  std::shared_ptr<Engine::Sprite> Icon;

  eBackgroundLayer Layer() const { return _layer; }
  void SetLayer(eBackgroundLayer layer) { _layer = layer; }
  int SnapRotateIndex() const { return _snapRotateIndex; }

  // The model's bounding box, computed on first read.
  Engine::BoxCollider* BoundingBox();
  // Fits the object's box collider (added when missing) to the bounds of all its renderers.
  Engine::BoxCollider* UpdateBoundingBox();
  void DrawBoundingBox() {}

  virtual bool WriteStream(KBinaryWriter& writer);
  virtual bool ReadStream(int fileVersion, KBinaryReader& reader);
  // Turns 45 degrees about the furniture's own up axis.
  virtual void SnapRotate();
  // Takes `modelGO` as the model: it goes under the furniture keeping its world placement, and
  // with `updateModelCenter` the middle of its bounding box's bottom face moves to the origin.
  virtual void AttachModel(Engine::SceneObject* modelGO, bool updateModelCenter);
  // A placed copy under `parentTM` (or this furniture's parent) at the given local placement.
  MbFurniture* Instantiate(const Engine::Vec3& position, const Engine::Quat& rotation, Engine::Transform* parentTM);

  BOOST_DESCRIBE_CLASS(MbFurniture, (MbBaseObject), (AssetName, Icon), (), (_layer))

 private:
  Engine::BoxCollider* FitCollider(Engine::BoxCollider* box);

  eBackgroundLayer _layer = eBackgroundLayer::Wall;
  Engine::Ref<Engine::BoxCollider> _boundingBox;
  std::int32_t _snapRotateIndex = 0;
};

}  // namespace Kavo::Mossbrick
