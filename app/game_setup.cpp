// The splash screen comes first and loads the main scene when its picture has faded out.
// `--scene NAME` starts in another engine scene ("Main" skips the splash).
#include "app/game_setup.h"

#include <sstream>

#include "engine/core/log.h"
#include "engine/scene_io/scene_files.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"

namespace Mossbrick {

namespace {

const AppOptionRegistration s_sceneOption({"scene", "NAME", "engine scene to start in (default Splash; Main skips the splash)"});
const AppOptionRegistration s_furnitureOption(
    {"furniture", "NAMES", "pieces of furniture the child owns from the start, comma-separated (Chair_0,Desk_1)"});

}  // namespace

bool StartGame(const AppOptions& options) {
  std::stringstream pieces(options.Get("furniture"));
  for (std::string piece; std::getline(pieces, piece, ',');)
    if (!piece.empty()) Kavo::Mossbrick::MbWindow_FurnitureArrangement::GivenPieces.push_back(piece);
  const std::string scene = options.Get("scene", "Splash");
  if (Engine::SceneFiles::LoadScene(scene)) return true;
  Engine::Log::Error("The scene '" + scene + "' could not be loaded.");
  return false;
}

}  // namespace Mossbrick
