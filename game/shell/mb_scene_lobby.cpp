/*
 * Runs the lobby as a small state machine: button clicks and the lobby event both end in
 * SetLobbyState, which closes the open sub-window, moves the highlight and opens the next one.
 * Enabling the lobby shows the house, picks the normal camera and returns to the state with no
 * sub-window; disabling it hides the house and drops the event registration. Floor taps are read
 * only in that state, and each one becomes a walk target on the grid.
 */
#include "game/shell/mb_scene_lobby.h"

#include <limits>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/ui/button.h"
#include "framework/core/k_event_handler.h"
#include "game/arrangement/grid_tile.h"
#include "game/arrangement/mb_house.h"
#include "game/shell/k_scene_manager.h"
#include "game/shell/mb_root.h"
#include "game/shell/shell_hooks.h"

namespace Kavo::Mossbrick {

MB_REGISTER_ENUM(eLobbySceneState, "Kavo.Mossbrick.eLobbySceneState");
MB_REGISTER_TYPE(MbScene_Lobby, "Kavo.Mossbrick.MbScene_Lobby");
MB_METHOD_PARAMS(MbScene_Lobby, SetLobbyState, "state");

// The order must follow the values of eLobbySceneState, because WindowOf uses the state as an
// index into this array. Entries may be null when a window is not assigned.
std::array<SubWindow*, 5> MbScene_Lobby::Windows() const {
  return {_window_MakingSelection.Get(), _window_Making.Get(), _window_Arrangement.Get(),
          _window_PictureGallery.Get(), _window_Temp.Get()};
}

SubWindow* MbScene_Lobby::WindowOf(eLobbySceneState state) const {
  const int i = static_cast<int>(state);
  if (i < 0 || i > static_cast<int>(eLobbySceneState::Ranking)) return nullptr;
  return Windows()[i];
}

// The two furniture-making states share mark 0, so from there on a mark's index differs from its
// window's: the gallery is window 3 but mark 2.
int MbScene_Lobby::HighlightOf(eLobbySceneState state) {
  switch (state) {
    case eLobbySceneState::FurnitureMakingSelection:
    case eLobbySceneState::FurnitureMaking: return 0;
    case eLobbySceneState::FurnitureArrangement: return 1;
    case eLobbySceneState::PictureGallery: return 2;
    case eLobbySceneState::Ranking: return 3;
    default: return -1;
  }
}

void MbScene_Lobby::Awake() {
  for (SubWindow* w : Windows())
    if (w) w->Init();
  WireBaseButtons();
}

void MbScene_Lobby::WireBaseButtons() {
  Engine::SceneObject* root = _baseUIRoot.Get();
  if (!root) return;
  // The click handlers outlive this call, so they hold a reference that they test before use
  // instead of a bare pointer.
  Engine::Ref<MbScene_Lobby> self(this);
  auto toState = [self](eLobbySceneState state) {
    return [self, state] {
      ShellHooks::PlayEffect("Click");
      if (self) self->SetLobbyState(state);
    };
  };
  for (int i = 0; i < root->ChildCount(); ++i) {
    Engine::SceneObject* child = root->Child(i);
    Engine::Button* button = child->GetComponent<Engine::Button>();
    if (!button) continue;
    // Listeners are cleared on each direct child that has a button, before its name is checked.
    // Wiring again therefore cannot make one click act twice, and a button with an unlisted name
    // ends up with no listener.
    button->onClick.RemoveAllListeners();
    const std::string& name = child->Name();
    if (name == "Btn_FurnitureMakingSelection") {
      button->onClick.AddListener(toState(eLobbySceneState::FurnitureMakingSelection));
    } else if (name == "Btn_FurnitureArrangement") {
      button->onClick.AddListener(toState(eLobbySceneState::FurnitureArrangement));
    } else if (name == "Btn_PictureGallery") {
      button->onClick.AddListener(toState(eLobbySceneState::PictureGallery));
    } else if (name == "Btn_Ranking") {
      button->onClick.AddListener(toState(eLobbySceneState::Ranking));
    } else if (name == "Btn_Quiz") {
      button->onClick.AddListener([self] {
        ShellHooks::PlayEffect("Click");
        if (!self) return;
        // The open sub-window is closed first, so it does not stay active behind the scene change.
        self->SetLobbyState(eLobbySceneState::None);
        if (KSceneManager* manager = KSceneManager::Instance()) manager->ChangeScene("MbScene_Quiz");
      });
    } else if (name == "Btn_Exit") {
      button->onClick.AddListener([] {
        ShellHooks::PlayEffect("Click");
        ShellHooks::OpenMessageBox();
      });
    }
  }
}

void MbScene_Lobby::OnEnable() {
  KScene::SetCurrent(this);
  if (MbHouse* house = MbHouse::Current()) house->Active();
  if (MbRoot* root = MbRoot::Instance()) root->ChangeCameraController(eCameraControllerType::Normal);
  // SetLobbyState below returns at once when the state is already None, so these windows are
  // closed directly, whatever the state says.
  for (SubWindow* w : {_window_MakingSelection.Get(), _window_Making.Get(), _window_Arrangement.Get(),
                       _window_PictureGallery.Get()})
    if (w) w->CloseSubWindow();
  // The flag keeps registering and unregistering in pairs, so the event holds this lobby's handler
  // at most once.
  if (!_registered) {
    KEventHandler::RegisterEvent(kSetLobbyStateEvent, this, &MbScene_Lobby::SetLobbyState);
    _registered = true;
  }
  SetLobbyState(eLobbySceneState::None);
}

void MbScene_Lobby::OnDisable() {
  if (MbHouse* house = MbHouse::Current()) house->DeActive();
  if (_registered) {
    KEventHandler::UnregisterEvent(kSetLobbyStateEvent, this, &MbScene_Lobby::SetLobbyState);
    _registered = false;
  }
  KScene::OnDisable();
}

void MbScene_Lobby::SetLobbyState(eLobbySceneState state) {
  if (state == CurrentState) return;
  for (SubWindow* w : Windows())
    if (w) w->CloseSubWindow();
  for (auto& mark : _Image_Selects)
    if (mark) mark->SetActive(false);
  // A state whose window is not assigned lights no mark but still becomes the current state.
  if (SubWindow* w = WindowOf(state)) {
    const int mark = HighlightOf(state);
    if (mark >= 0 && mark < static_cast<int>(_Image_Selects.size()) && _Image_Selects[mark])
      _Image_Selects[mark]->SetActive(true);
    w->OpenSubWindow();
  }
  // The state changes last, so code that runs while the windows close and open still reads the old
  // one.
  CurrentState = state;
}

void MbScene_Lobby::Update() {
  if (CurrentState != eLobbySceneState::None) return;
  if (!Engine::Input::GetMouseButtonDown(0)) return;
  TapFloor(Engine::Vec2(Engine::Input::MousePosition()));
}

bool MbScene_Lobby::TapFloor(const Engine::Vec2& screenPosition) {
  if (ShellHooks::IsPointerOverUI(screenPosition)) return false;
  KSceneManager* manager = KSceneManager::Instance();
  // While the screen changes the lobby is covered or on its way out: a tap then walks nowhere.
  if (!manager || manager->IsChanging()) return false;
  Engine::Camera* cam = manager->Cam();
  Character* character = _character.Get();
  if (!cam || !character) return false;
  const auto hit = Engine::Physics::Raycast(cam->ScreenPointToRay(screenPosition), Engine::Physics::kInfinity,
                                            Engine::LayerMask::GetMask({"Grid"}));
  if (!hit) return false;
  auto cell = GridTile::GetGridInfo(hit->point);
  if (!cell) return false;
  // A tap on an occupied cell is redirected to a neighbouring cell chosen with the character's
  // position; when there is none, the tap is dropped.
  if (!cell->IsEmpty) cell = cell->GetNearNeighborCell(character->GetTransform()->Position());
  if (!cell) return false;
  character->SetTargetPos(cell->_pos);
  if (Engine::ParticleEffect* marker = _click_way_particle.Get()) {
    // The marker goes to the cell and not to the point hit, so it shows where the character is
    // heading even after a redirect.
    marker->GetTransform()->SetPosition(cell->_pos);
    marker->Play();
  }
  return true;
}

}  // namespace Kavo::Mossbrick
