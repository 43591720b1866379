#pragma once
// Which sub-window of the lobby is open; sub-windows raise "SetLobbyState" with one of these.
#include <boost/describe/enum.hpp>

namespace Kavo::Mossbrick {

enum class eLobbySceneState : int {
  FurnitureMakingSelection = 0,
  FurnitureMaking = 1,
  FurnitureArrangement = 2,
  PictureGallery = 3,
  Ranking = 4,
  Max = 5,
  None = 6,
};
BOOST_DESCRIBE_ENUM(eLobbySceneState, FurnitureMakingSelection, FurnitureMaking, FurnitureArrangement, PictureGallery,
                    Ranking, Max, None)

// The named event the lobby listens to while it is active (one eLobbySceneState argument).
inline constexpr const char* kSetLobbyStateEvent = "SetLobbyState";

}  // namespace Kavo::Mossbrick
