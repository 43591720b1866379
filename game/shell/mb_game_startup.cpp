// The game's start-up for the mossbrick executable: the splash screen first, which loads the
// main scene when its picture has faded out. `--scene NAME` starts in another engine scene
// ("Main" skips the splash); `--example` builds the engine's example scene instead of the game.
#include <sstream>

#include "app/app.h"
#include "app/example_scene.h"
#include "engine/core/log.h"
#include "engine/scene_io/scene_files.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"

namespace {

const Mossbrick::AppOptionRegistration s_sceneOption({"scene", "NAME", "engine scene to start in (default Splash; Main skips the splash)"});
const Mossbrick::AppOptionRegistration s_furnitureOption(
    {"furniture", "NAMES", "pieces of furniture the child owns from the start, comma-separated (Chair_0,Desk_1)"});
const Mossbrick::AppOptionRegistration s_exampleOption({"example", "", "build the engine's example scene instead of the game"});

const Mossbrick::AppStartupRegistration s_startup([](const Mossbrick::AppOptions& options) {
  if (options.Has("example")) return Mossbrick::BuildExampleScene();
  std::stringstream pieces(options.Get("furniture"));
  for (std::string piece; std::getline(pieces, piece, ',');)
    if (!piece.empty()) Kavo::Mossbrick::MbWindow_FurnitureArrangement::GivenPieces.push_back(piece);
  const std::string scene = options.Get("scene", "Splash");
  if (Engine::SceneFiles::LoadScene(scene)) return true;
  Engine::Log::Error("The scene '" + scene + "' could not be loaded.");
  return false;
});

}  // namespace
