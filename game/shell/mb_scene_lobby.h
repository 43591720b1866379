#pragma once
// MbScene_Lobby: the hub of the game: the child's house with the walking character, a row of base
// buttons and five sub-windows shown one at a time. One state says which sub-window is open;
// every opening and closing goes through SetLobbyState, which the sub-windows reach through the
// named event "SetLobbyState". With no sub-window open, a tap on the floor walks the character
// to the tapped cell.
#include <array>
#include <vector>

#include "engine/anim/particle_effect.h"
#include "engine/core/ref.h"
#include "game/shell/character.h"
#include "game/shell/k_scene.h"
#include "game/shell/lobby_state.h"
#include "game/shell/sub_window.h"

namespace Kavo::Mossbrick {

class MbScene_Lobby : public KScene {
 public:
  static constexpr const char* kSceneName = "MbScene_Lobby";

  Engine::Ref<Engine::SceneObject> _baseUIRoot;
  Engine::Ref<Character> _character;
  Engine::Ref<Engine::ParticleEffect> _click_way_particle;
  Engine::Ref<SubWindow> _window_MakingSelection;
  Engine::Ref<SubWindow> _window_Making;
  Engine::Ref<SubWindow> _window_Arrangement;
  Engine::Ref<SubWindow> _window_PictureGallery;
  Engine::Ref<SubWindow> _window_Temp;
  // Highlight marks of the base buttons: making, arrangement, gallery, ranking.
  std::vector<Engine::Ref<Engine::SceneObject>> _Image_Selects;
  eLobbySceneState CurrentState = eLobbySceneState::None;

  // Opens the sub-window of `state` (and lights its mark) after closing all the others; a request
  // for the current state does nothing.
  void SetLobbyState(eLobbySceneState state);

  // The sub-window and the highlight mark of a state; none for Max and None.
  SubWindow* WindowOf(eLobbySceneState state) const;
  static int HighlightOf(eLobbySceneState state);

  // One floor tap at a screen position: the walk of the walking rule, without the button check.
  // False when the tap leads nowhere (interface under it, no floor, no free cell).
  bool TapFloor(const Engine::Vec2& screenPosition);

  BOOST_DESCRIBE_CLASS(MbScene_Lobby, (KScene),
                       (_baseUIRoot, _character, _click_way_particle, _window_MakingSelection, _window_Making,
                        _window_Arrangement, _window_PictureGallery, _window_Temp, _Image_Selects, CurrentState,
                        SetLobbyState),
                       (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void WireBaseButtons();
  std::array<SubWindow*, 5> Windows() const;

  bool _registered = false;
};

}  // namespace Kavo::Mossbrick
