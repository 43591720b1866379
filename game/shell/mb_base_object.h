#pragma once
// MbBaseObject: the base of the game's objects that reach the root, the current house or the
// active camera (camera controllers, the house, furniture, the furniture library).
#include "engine/render/camera.h"
#include "engine/core/component.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class MbRoot;
class MbHouse;
class MbCameraController;

class MbBaseObject : public Engine::Behaviour {
 public:
  MbRoot* Root() const;
  MbHouse* CurrentHouse() const;
  MbCameraController* ActiveCameraController() const;
  // The camera of the root's active controller; a controller answers with its own camera.
  virtual Engine::Camera* EngineCamera();

  BOOST_DESCRIBE_CLASS(MbBaseObject, (Engine::Behaviour), (), (), ())
};

}  // namespace Kavo::Mossbrick
