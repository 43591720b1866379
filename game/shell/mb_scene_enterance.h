#pragma once
// MbScene_Enterance: the first screen a child sees. Start begins the background login (unless
// one has succeeded) and shows the grade panel; a grade button sets the child's grade and goes
// to the lobby; exit quits the game.
#include <vector>

#include "engine/core/ref.h"
#include "engine/ui/button.h"
#include "game/shell/k_scene.h"

namespace Kavo::Mossbrick {

class MbScene_Enterance : public KScene {
 public:
  static constexpr const char* kSceneName = "MbScene_Enterance";

  Engine::Ref<Engine::Button> GameStart;
  Engine::Ref<Engine::Button> GameExit;
  Engine::Ref<Engine::SceneObject> SelectClass;
  // Grades 3, 4, 5 and 6, in that order.
  std::vector<Engine::Ref<Engine::Button>> ClassButtons;

  // Goes to the lobby (also called by the login when the server restores the last grade).
  void ChangeScene();

  void OnClickGameStart();
  void OnClickGameExit();
  void OnClickClass(int grade);

  BOOST_DESCRIBE_CLASS(MbScene_Enterance, (KScene), (GameStart, GameExit, SelectClass, ClassButtons, ChangeScene), (),
                       ())

 protected:
  void Awake() override;
  void OnEnable() override;
};

}  // namespace Kavo::Mossbrick
