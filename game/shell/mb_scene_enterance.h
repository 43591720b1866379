#pragma once
// MbScene_Enterance: the first screen a child sees. Start begins the background login (unless
// one has succeeded) and shows the grade panel; a grade button sets the child's grade and goes
// to the lobby; the grade panel's back button closes it again. "다른 친구로 로그인" ends this
// child's session and shows the login panel for the next child; exit asks first, then quits.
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
  // Optional: closes the grade panel; ends this child's session.
  Engine::Ref<Engine::Button> CloseClass;
  Engine::Ref<Engine::Button> ChangeUser;

  static constexpr const char* kExitQuestion = "게임을 끝낼까요?";
  static constexpr const char* kExitYes = "끝내기";
  static constexpr const char* kExitNo = "계속하기";

  // Goes to the lobby (also called by the login when the server restores the last grade).
  void ChangeScene();

  void OnClickGameStart();
  void OnClickGameExit();
  void OnClickClass(int grade);
  void OnClickChangeUser();
  // The back key: closes the grade panel when it is open, otherwise asks whether to quit.
  void OnBack();
  bool IsGradePanelShown() const;

  BOOST_DESCRIBE_CLASS(MbScene_Enterance, (KScene), (GameStart, GameExit, SelectClass, ClassButtons, CloseClass, ChangeUser, ChangeScene), (),
                       ())

 protected:
  void Awake() override;
  void OnEnable() override;
};

}  // namespace Kavo::Mossbrick
