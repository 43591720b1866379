/*
 * Shows the recipe the child clicked and opens the making board when it can be paid. The rows hold
 * no reference to this window: a click raises events that Listen has bound to the private handlers
 * here, in the order warning (if the row cannot be paid), four costs, name and marker. The
 * handlers are attached in OnEnable and detached in OnDisable, so they follow the window's open
 * state. The make button does not rely on what is displayed; it reads the shared
 * MbListItem_Furniture::Selected and its IsMake.
 */
#include "game/furniture_making/mb_window_furniture_making_selection.h"

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_event_handler.h"
#include "game/furniture_making/furniture_making_events.h"
#include "game/furniture_making/mb_list_item_furniture.h"
#include "game/shell/lobby_state.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(MbWindow_FurnitureMakingSelection, "Kavo.Mossbrick.MbWindow_FurnitureMakingSelection");

namespace Ev = FurnitureMakingEvents;

void MbWindow_FurnitureMakingSelection::Init() {
  ShowMarker(false);
  // Init may run again (a lobby made twice); one listener per button is enough.
  if (Engine::Button* make = _MakeButton.Get()) {
    if (_makeListener) make->onClick.RemoveListener(_makeListener);
    _makeListener = make->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      const MbListItem_Furniture* selected = MbListItem_Furniture::Selected.Get();
      // Selected is empty until a row is clicked after the rows were last enabled, and IsMake
      // dates from that enabling. If either check fails, the click sound has played but the lobby
      // state stays as it is.
      if (selected && selected->IsMake)
        KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::FurnitureMaking);
    });
  }
  if (Engine::Button* cancel = _CancelButton.Get()) {
    if (_cancelListener) cancel->onClick.RemoveListener(_cancelListener);
    _cancelListener = cancel->onClick.AddListener([] {
      ShellHooks::PlayEffect("Click");
      KEventHandler::ExecuteEvent(kSetLobbyStateEvent, eLobbySceneState::None);
    });
  }
}

// Costs and marker go back to "nothing chosen", in step with the rows, which clear Selected when
// they are enabled.
void MbWindow_FurnitureMakingSelection::OnEnable() {
  for (auto& label : NeedBlockUnits)
    if (Engine::Text* t = label.Get()) t->SetText("X 0");
  ShowMarker(false);
  Listen(true);
}

void MbWindow_FurnitureMakingSelection::OnDisable() {
  Listen(false);
  SubWindow::OnDisable();
}

// The two lists must mirror each other: an event added only to the first would keep its handler
// attached after closing, and the next opening would register it again.
void MbWindow_FurnitureMakingSelection::Listen(bool on) {
  using Self = MbWindow_FurnitureMakingSelection;
  // A repeated call with the same value does nothing, so a second enable cannot attach the
  // handlers twice.
  if (on == _registered) return;
  _registered = on;
  if (on) {
    KEventHandler::RegisterEvent(Ev::SetSelectedFurniture, this, &Self::SetSelectedFurniture);
    KEventHandler::RegisterEvent(Ev::NeedBlock[0], this, &Self::SetNeedBlock0);
    KEventHandler::RegisterEvent(Ev::NeedBlock[1], this, &Self::SetNeedBlock1);
    KEventHandler::RegisterEvent(Ev::NeedBlock[2], this, &Self::SetNeedBlock2);
    KEventHandler::RegisterEvent(Ev::NeedBlock[3], this, &Self::SetNeedBlock3);
    KEventHandler::RegisterEvent(Ev::SetSelected, this, &Self::SetSelected);
    KEventHandler::RegisterEvent(Ev::EnableWarningText, this, &Self::EnableWarningText);
    KEventHandler::RegisterEvent(Ev::DisableWarningText, this, &Self::DisableWarningText);
  } else {
    KEventHandler::UnregisterEvent(Ev::SetSelectedFurniture, this, &Self::SetSelectedFurniture);
    KEventHandler::UnregisterEvent(Ev::NeedBlock[0], this, &Self::SetNeedBlock0);
    KEventHandler::UnregisterEvent(Ev::NeedBlock[1], this, &Self::SetNeedBlock1);
    KEventHandler::UnregisterEvent(Ev::NeedBlock[2], this, &Self::SetNeedBlock2);
    KEventHandler::UnregisterEvent(Ev::NeedBlock[3], this, &Self::SetNeedBlock3);
    KEventHandler::UnregisterEvent(Ev::SetSelected, this, &Self::SetSelected);
    KEventHandler::UnregisterEvent(Ev::EnableWarningText, this, &Self::EnableWarningText);
    KEventHandler::UnregisterEvent(Ev::DisableWarningText, this, &Self::DisableWarningText);
  }
}

void MbWindow_FurnitureMakingSelection::ShowMarker(bool shown) {
  if (Engine::Transform* marker = SelectedImage.Get()) marker->Owner()->SetActive(shown);
}

void MbWindow_FurnitureMakingSelection::SetSelected(Engine::Transform* tm) {
  Engine::Transform* marker = SelectedImage.Get();
  if (!marker || !tm) return;
  // The marker takes the row's position and then becomes its child, so it moves along with the row
  // and is hidden when the row is.
  marker->SetPosition(tm->Position());
  marker->SetParent(tm, true);
  ShowMarker(true);
}

// The cost events carry only the text, not the kind, so the four one-line handlers below supply
// it. Kinds without a label are ignored: with 3 labels, kind 3 fails the test 3 < 3.
void MbWindow_FurnitureMakingSelection::SetNeedBlock(int kind, const std::string& count) {
  if (kind < static_cast<int>(NeedBlockUnits.size()))
    if (Engine::Text* t = NeedBlockUnits[kind].Get()) t->SetText(count);
}
void MbWindow_FurnitureMakingSelection::SetNeedBlock0(const std::string& count) { SetNeedBlock(0, count); }
void MbWindow_FurnitureMakingSelection::SetNeedBlock1(const std::string& count) { SetNeedBlock(1, count); }
void MbWindow_FurnitureMakingSelection::SetNeedBlock2(const std::string& count) { SetNeedBlock(2, count); }
void MbWindow_FurnitureMakingSelection::SetNeedBlock3(const std::string& count) { SetNeedBlock(3, count); }

void MbWindow_FurnitureMakingSelection::SetSelectedFurniture(const std::string& name) {
  if (Engine::Text* t = SelectedName.Get()) t->SetText(name);
}

// Without an Animator or a controller the text is still shown, but then it stays up until a
// DisableWarningText event arrives.
void MbWindow_FurnitureMakingSelection::EnableWarningText() {
  Engine::Text* warning = WarningText.Get();
  if (!warning) return;
  // Shown again while it is still up: start its animation over.
  warning->Owner()->SetActive(true);
  // Its animation hides it at the end; shown again while still up, the animation starts over.
  if (Engine::Animator* animator = warning->Owner()->GetComponent<Engine::Animator>())
    if (animator->runtimeAnimatorController) animator->Play(animator->runtimeAnimatorController->defaultState);
}

// Reached through the event that Animation_Manager::DisableText raises, which ends what
// EnableWarningText began.
void MbWindow_FurnitureMakingSelection::DisableWarningText() {
  if (Engine::Text* warning = WarningText.Get()) warning->Owner()->SetActive(false);
}

}  // namespace Kavo::Mossbrick
