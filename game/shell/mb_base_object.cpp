/*
 * Gives derived objects short ways to the shared root, house and camera; the camera is reached
 * through the root and its active controller, and the result is null when either is absent, so
 * callers must check it.
 */
#include "game/shell/mb_base_object.h"

#include "game/arrangement/mb_house.h"
#include "game/shell/mb_camera_controller.h"
#include "game/shell/mb_root.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbBaseObject, "Kavo.Mossbrick.MbBaseObject");

MbRoot* MbBaseObject::Root() const { return MbRoot::Instance(); }

MbHouse* MbBaseObject::CurrentHouse() const { return MbHouse::Current(); }

MbCameraController* MbBaseObject::ActiveCameraController() const {
  MbRoot* root = MbRoot::Instance();
  return root ? root->ActiveCameraController() : nullptr;
}

Engine::Camera* MbBaseObject::EngineCamera() {
  MbCameraController* controller = ActiveCameraController();
  return controller ? controller->EngineCamera() : nullptr;
}

}  // namespace Kavo::Mossbrick
