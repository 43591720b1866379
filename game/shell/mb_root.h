#pragma once
// MbRoot: the top of the game's one engine scene, where the engine hands control to the game.
// When created it registers itself, sets the window template folder, installs the placeholder
// user record, makes the scene's house current, takes the first camera controller and loads the
// quiz tables; when it first runs it asks the scene manager for the start scene. Afterwards it is
// the directory of the scene's managers and switches the active camera controller.
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "framework/core/k_object.h"
#include "game/data/data_info_manager.h"
#include "game/shell/mb_camera_controller.h"

#include "framework/assets/k_sound_manager.h"

namespace Kavo::Mossbrick {

class KSceneManager;
class MbHouse;
class MbMainActor;

// References to the scene's managers, set by the scene composition.
struct NManager {
  Engine::Ref<KSceneManager> SceneManager;
  Engine::Ref<KSoundManager> SoundManager;
  Engine::Ref<MbHouse> House;
  Engine::Ref<MbMainActor> MainActor;
  // Indexed by eCameraControllerType; element 0 (Normal) must be present.
  std::vector<Engine::Ref<MbCameraController>> CameraControllers;
};
BOOST_DESCRIBE_STRUCT(NManager, (), (SceneManager, SoundManager, House, MainActor, CameraControllers))

struct NGameSetting {
  bool Sound = true;
  int StartStage = 1;
  float GameSpeed = 1.0f;
  // The scene shown when the root first runs.
  std::string StartScene = "MbScene_Lobby";
};
BOOST_DESCRIBE_STRUCT(NGameSetting, (), (Sound, StartStage, GameSpeed, StartScene))

// Window scene objects carried for the composition; the game does not read them.
struct NWindowSetting {
  Engine::Ref<Engine::SceneObject> Ranking;
  Engine::Ref<Engine::SceneObject> PictureGallery;
  Engine::Ref<Engine::SceneObject> Tutorial;
};
BOOST_DESCRIBE_STRUCT(NWindowSetting, (), (Ranking, PictureGallery, Tutorial))

class MbRoot : public KObject {
 public:
  static MbRoot* Instance() { return s_instance.Get(); }
  static bool IsLoad() { return s_isLoad; }
  static void SetIsLoad(bool value) { s_isLoad = value; }

  NManager Manager;
  NGameSetting GameSetting;
  NWindowSetting WindowSetting;

  // Loads the quiz tables "Q3".."Q6" once per process; a missing table is skipped.
  void LoadDatas();
  // Deactivates the active controller, takes controller `ct` (even an empty one) and, when it is
  // present, activates it and resets it with distance -1.
  void ChangeCameraController(eCameraControllerType ct);

  MbHouse* House() const;
  MbMainActor* MainActor() const;
  MbHouse* CurrentHouse() const;
  MbCameraController* ActiveCameraController() const { return _activeCameraController.Get(); }
  void SetActiveCameraController(MbCameraController* controller) { _activeCameraController = controller; }
  Engine::Camera* EngineCamera() const;

  const QuizDictionary& QuizDic() const { return _quiz_dic; }

  // The window template folder the root installs (read by the window base).
  static constexpr const char* kGuiPath = "Assets/Data/07. Mossbrick/02. Gui/Prefabs/";

  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(MbRoot, (KObject), (Manager, GameSetting, WindowSetting, LoadDatas, ChangeCameraController), (),
                       ())

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  const std::string _rootpath = "03. Data/";
  QuizDictionary _quiz_dic;
  Engine::Ref<MbCameraController> _activeCameraController;

  static inline Engine::Ref<MbRoot> s_instance;
  static inline bool s_isLoad = false;
};

}  // namespace Kavo::Mossbrick
