#pragma once
// Camera controllers: components on the objects that carry the game's cameras. The root keeps
// them indexed by eCameraControllerType and activates one at a time. The quarter view lets the
// camera be turned with the secondary mouse button; the house controller is a quarter view that
// registers itself class-wide.
#include <boost/describe/enum.hpp>

#include "engine/core/ref.h"
#include "engine/render/camera.h"
#include "game/shell/mb_base_object.h"

namespace Kavo::Mossbrick {

enum class eCameraControllerType : int { Normal = 0, House = 1, FurnitureViewer = 2, FurnitureEditor = 3, Max = 4 };
BOOST_DESCRIBE_ENUM(eCameraControllerType, Normal, House, FurnitureViewer, FurnitureEditor, Max)

class MbCameraController : public MbBaseObject {
 public:
  // The camera on the controller's own object, looked up again when missing.
  Engine::Camera* EngineCamera() override;
  virtual eCameraControllerType ControllerType() const { return eCameraControllerType::Normal; }
  // Called by the root after activating the controller (with -1); the base does nothing.
  virtual void ResetCamera(float distance) { (void)distance; }

  BOOST_DESCRIBE_CLASS(MbCameraController, (MbBaseObject), (ResetCamera), (), ())

 protected:
  void Awake() override;

 private:
  Engine::Ref<Engine::Camera> _camera;
};

struct NSetting {
  float MoveSpeed = 0.6f;
  // Degrees per second per pixel of pointer movement.
  float RotSpeed = 10.0f;
  float ZoomSpeed = 1.0f;
};
BOOST_DESCRIBE_STRUCT(NSetting, (), (MoveSpeed, RotSpeed, ZoomSpeed))

class MbCameraController_QuarterView : public MbCameraController {
 public:
  NSetting Setting;

  bool MouseCapture() const { return _mouseCapture; }

  BOOST_DESCRIBE_CLASS(MbCameraController_QuarterView, (MbCameraController), (Setting), (), ())

 protected:
  void LateUpdate() override;

 private:
  bool _mouseCapture = false;
};

class MbCameraController_House : public MbCameraController_QuarterView {
 public:
  static MbCameraController_House* Instance() { return s_instance.Get(); }
  eCameraControllerType ControllerType() const override { return eCameraControllerType::House; }

  static void ResetClassState() { s_instance.Reset(); }

  BOOST_DESCRIBE_CLASS(MbCameraController_House, (MbCameraController_QuarterView), (), (), ())

 protected:
  void Awake() override;

 private:
  static inline Engine::Ref<MbCameraController_House> s_instance;
};

}  // namespace Kavo::Mossbrick
