/*
 * Brings the game up in two steps and then serves as the lookup point for the scene's managers.
 * Awake installs the shared pieces (the instance, the current house, the first camera controller,
 * the quiz tables), and Start then requests the first scene. A missing first camera controller or
 * scene manager is logged and start-up carries on. The instance and the load flag belong to the
 * class, so a reset has to clear both.
 */
#include "game/shell/mb_root.h"

#include "engine/core/log.h"
#include "framework/core/k_framework_state.h"
#include "game/arrangement/mb_house.h"
#include "game/data/csv_parser.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/mb_main_actor.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbRoot, "Kavo.Mossbrick.MbRoot");
MB_METHOD_PARAMS(MbRoot, ChangeCameraController, "ct");

namespace {
const bool s_resetAdded = (KFrameworkState::AddReset([] { MbRoot::ResetClassState(); }), true);
}

void MbRoot::Awake() {
  s_instance = this;
  ShellHooks::SetGuiPath(kGuiPath);
  // The exit box's "Yes" goes back to the entrance through this root's scene manager.
  ShellHooks::SetMessageBoxSceneChanger([](const std::string& scene) {
    // The root is looked up when the box is answered, not captured here, so an answer that comes
    // after the root is gone does nothing.
    if (MbRoot* root = MbRoot::Instance())
      if (KSceneManager* manager = root->Manager.SceneManager.Get()) manager->ChangeScene(scene);
  });
  MbNetDataCenter::InitVirtualDatas();
  MbHouse::SetCurrent(Manager.House.Get());
  _activeCameraController = Manager.CameraControllers.empty() ? nullptr : Manager.CameraControllers[0].Get();
  if (!_activeCameraController) Engine::Log::Error("MbRoot: Manager.CameraControllers[0] (Normal) is not set.");
  LoadDatas();
}

void MbRoot::Start() {
  if (KSceneManager* manager = Manager.SceneManager.Get()) manager->ChangeScene(GameSetting.StartScene);
  else Engine::Log::Error("MbRoot: Manager.SceneManager is not set.");
}

void MbRoot::OnDestroy() {
  // Only the registered root clears the instance; if a newer root has already taken the place, it
  // stays registered.
  if (s_instance.Get() == this) s_instance.Reset();
  KObject::OnDestroy();
}

void MbRoot::LoadDatas() {
  // The flag goes up before the first table is read, so a table that fails is not tried again by a
  // later call while the flag stands.
  if (s_isLoad) return;
  s_isLoad = true;
  for (const char* table : {"Q3", "Q4", "Q5", "Q6"}) {
    try {
      CsvParser::Load(_quiz_dic, table, _rootpath, false, false);
    } catch (const std::exception& e) {
      // A broken table must not stop the game from starting: its questions stay absent.
      Engine::Log::Error(std::string("MbRoot.LoadDatas: table ") + table + " could not be read: " + e.what());
    }
  }
}

void MbRoot::ChangeCameraController(eCameraControllerType ct) {
  // The old controller goes off before the new one comes on, so asking for the current controller
  // switches it off, on again and resets it.
  if (MbCameraController* active = _activeCameraController.Get()) active->Owner()->SetActive(false);
  const int index = static_cast<int>(ct);
  // The callers pass Normal; an index outside the array leaves no active controller rather than
  // reading past it.
  _activeCameraController = (index >= 0 && index < static_cast<int>(Manager.CameraControllers.size()))
                                ? Manager.CameraControllers[index].Get()
                                : nullptr;
  if (MbCameraController* next = _activeCameraController.Get()) {
    next->Owner()->SetActive(true);
    next->ResetCamera(-1);
  }
}

MbHouse* MbRoot::House() const { return Manager.House.Get(); }
MbMainActor* MbRoot::MainActor() const { return Manager.MainActor.Get(); }
MbHouse* MbRoot::CurrentHouse() const { return MbHouse::Current(); }

Engine::Camera* MbRoot::EngineCamera() const {
  MbCameraController* controller = _activeCameraController.Get();
  return controller ? controller->EngineCamera() : nullptr;
}

void MbRoot::ResetClassState() {
  s_instance.Reset();
  s_isLoad = false;
}

}  // namespace Kavo::Mossbrick
