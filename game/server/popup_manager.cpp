/*
 * Fills in and shows one shared popup box and runs the stored action of the button that is
 * pressed. Opening writes the default labels, the text and the actions before the box becomes
 * active, and the active state of the box is itself the record of whether a popup is open. A
 * button press leaves the box open, so an action that is meant to end the popup has to call
 * ClosePopup, which also drops both actions.
 */
#include "game/server/popup_manager.h"

#include "engine/core/log.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(PopupManager, "Kavo.Mossbrick.PopupManager");

void PopupManager::Awake() {
  SingletonDonDestory<PopupManager>::Awake();
  if (IsDuplicate()) return;
  if (popupBox) popupBox->SetActive(false);
  if (offlineSign) offlineSign->SetActive(false);
}

bool PopupManager::IsShown() const { return popupBox && popupBox->ActiveSelf(); }

void PopupManager::PopupOpen(bool isCancel, const std::string& msg, std::function<void()> confirmAction,
                             std::function<void()> cancelAction) {
  if (!popupBox) {
    Engine::Log::Warning("PopupManager.PopupOpen: the popup has no box to show.");
    return;
  }
  if (popupBox->ActiveSelf()) return;
  if (confirmLabel) confirmLabel->SetText(kConfirmText);
  if (cancelLabel) cancelLabel->SetText(kCancelText);
  if (cancelButton) cancelButton->SetActive(isCancel);
  if (message) message->SetText(msg);
  if (confirmAction) confirm = std::move(confirmAction);
  if (cancelAction) cancel = std::move(cancelAction);
  popupBox->SetActive(true);
}

void PopupManager::ConfirmButton() {
  if (confirm) {
    auto action = confirm;  // the action may close the popup and clear `confirm`
    action();
  }
}

void PopupManager::CancelButton() {
  if (cancel) {
    auto action = cancel;
    action();
  }
}

void PopupManager::ClosePopup() {
  if (popupBox) popupBox->SetActive(false);
  confirm = nullptr;
  cancel = nullptr;
}

void PopupManager::PopupAsk(const std::string& msg, const std::string& yes, const std::string& no,
                            std::function<void()> confirmAction) {
  // PopupOpen does not report a refusal, so without this check a refused question would still
  // relabel the buttons of the popup on screen.
  if (IsShown()) return;
  PopupOpen(true, msg, std::move(confirmAction), nullptr);
  // These come after PopupOpen because it has just written the default texts.
  if (confirmLabel) confirmLabel->SetText(yes);
  if (cancelLabel) cancelLabel->SetText(no);
}

bool PopupManager::CancelIfPossible() {
  if (!IsShown() || !cancelButton || !cancelButton->ActiveSelf()) return false;
  // The action runs first because ClosePopup clears it; the box is still active meanwhile, so
  // PopupOpen called from the action is refused.
  CancelButton();
  ClosePopup();
  return true;
}

void PopupManager::ShowOffline(bool offline) {
  if (offlineSign && offlineSign->ActiveSelf() != offline) offlineSign->SetActive(offline);
}

}  // namespace Kavo::Mossbrick
