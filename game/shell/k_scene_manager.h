#pragma once
// KSceneManager: the registry of the game's scenes by name and the switch between them. A change
// covers the screen with the window manager's fade, deactivates the old scene object, activates
// the new one, waits half a second and uncovers the screen again. A box or popup that is open
// when a change starts is closed first, so nothing of the old scene stays over the new one.
#include <map>
#include <set>
#include <string>

#include "engine/core/ref.h"
#include "engine/render/camera.h"
#include "framework/core/k_object.h"
#include "game/shell/k_scene.h"

namespace Kavo::Mossbrick {

class KSceneManager : public KObject {
 public:
  static KSceneManager* Instance() { return s_instance.Get(); }

  Engine::Ref<KScene> Scene_Enterance;
  Engine::Ref<KScene> Scene_Lobby;
  Engine::Ref<KScene> Scene_Quiz;
  // When false, the first change (nothing shown yet) shows its scene at once without a fade: the
  // splash fades out over it instead.
  bool FadeFirstScene = true;

  // Registers under the scene's name, replacing an entry of the same name.
  void AddScene(KScene* scene);
  // Unregisters the scene and destroys its object.
  void RemoveScene(KScene* scene);
  KScene* FindScene(const std::string& key) const;
  KScene* GetFirstScene() const;
  // Starts the change routine for a registered scene; an unknown name does nothing. A request for
  // a scene that a running change is already bringing in is the same request and is dropped, so
  // a double tap or the two start-up requests fade only once.
  void ChangeScene(const std::string& sceneName);

  KScene* ActiveScene() const { return KScene::Current(); }
  void SetActiveScene(KScene* scene) { KScene::SetCurrent(scene); }
  KScene* StartScene() const { return _startScene.Get(); }
  const std::map<std::string, Engine::Ref<KScene>>& Scenes() const { return _scenes; }
  Engine::Camera* Cam() const { return _cam.Get(); }
  void SetCam(Engine::Camera* cam) { _cam = cam; }
  // True while any change routine runs (the screen is being covered or uncovered).
  bool IsChanging() const { return !_changing.empty(); }
  // True while a change routine is bringing in the scene of that name.
  bool IsChangingTo(const std::string& sceneName) const;

  // Durations of a change: cover, hold, uncover.
  static constexpr float kFadeInSeconds = 1.0f;
  static constexpr float kHoldSeconds = 0.5f;
  static constexpr float kFadeOutSeconds = 1.0f;

  static void ResetClassState() { s_instance.Reset(); }

  BOOST_DESCRIBE_CLASS(KSceneManager, (KObject), (Scene_Enterance, Scene_Lobby, Scene_Quiz, FadeFirstScene, ChangeScene), (),
                       (_cam))

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine ChangeRoutine(Engine::Ref<KScene> scene);

  std::map<std::string, Engine::Ref<KScene>> _scenes;
  Engine::Ref<KScene> _startScene;
  Engine::Ref<Engine::Camera> _cam;
  // Ids of the scenes that running change routines are bringing in.
  std::multiset<Engine::ObjectId> _changing;

  static inline Engine::Ref<KSceneManager> s_instance;
};

}  // namespace Kavo::Mossbrick
