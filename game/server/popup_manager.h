#pragma once
// PopupManager: the global one-message popup through which the server session reports fatal
// conditions (a refused session, closing time). It is a persistent single instance; while it is
// shown it ignores further requests to open, and only ClosePopup hides it again.
#include <functional>
#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/text.h"
#include "game/server/singleton_don_destory.h"

namespace Kavo::Mossbrick {

class PopupManager : public SingletonDonDestory<PopupManager> {
 public:
  static constexpr const char* kObjectName = "PopupManager";

  // Set up in the scene.
  Engine::Ref<Engine::SceneObject> popupBox;
  Engine::Ref<Engine::SceneObject> cancelButton;
  Engine::Ref<Engine::Text> message;
  // The two buttons' labels (optional): a question names what each button does.
  Engine::Ref<Engine::Text> confirmLabel;
  Engine::Ref<Engine::Text> cancelLabel;
  // The small corner sign that the school server does not answer (optional).
  Engine::Ref<Engine::SceneObject> offlineSign;

  std::function<void()> confirm;
  std::function<void()> cancel;

  // Shows `msg` unless the popup is shown already. A null action keeps the one set before.
  void PopupOpen(bool isCancel, const std::string& msg, std::function<void()> confirmAction,
                 std::function<void()> cancelAction);
  // Bound to the popup's buttons; neither closes the popup.
  void ConfirmButton();
  void CancelButton();
  void ClosePopup();
  // A question with a cancel button: `yes` and `no` label the buttons; no closes the popup.
  void PopupAsk(const std::string& msg, const std::string& yes, const std::string& no, std::function<void()> confirmAction);
  // Cancels the popup when it has a cancel button showing (the back key); false otherwise.
  bool CancelIfPossible();
  void ShowOffline(bool offline);

  static constexpr const char* kConfirmText = "확인";
  static constexpr const char* kCancelText = "취소";

  bool IsShown() const;
  // Whether the scene gave this popup something to show.
  bool CanShow() const { return static_cast<bool>(popupBox); }

  BOOST_DESCRIBE_CLASS(PopupManager, (), (popupBox, cancelButton, message, confirmLabel, cancelLabel, offlineSign, ConfirmButton, CancelButton, ClosePopup), (),
                       ())

 protected:
  void Awake() override;
};

}  // namespace Kavo::Mossbrick
