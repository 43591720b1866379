#pragma once
// The game as the executable starts it: the game's own command-line options and its start scene.
#include <filesystem>
#include <vector>

#include "app/app.h"

namespace Mossbrick {

// Loads the start scene (the splash, unless `--scene` names another) once the engine is up, with
// the pieces `--furniture` gives the child; false when the scene could not be loaded.
bool StartGame(const AppOptions& options);

// The picture files the start scene shows at once (its active images), for decoding while the
// rest of the program starts.
std::vector<std::filesystem::path> StartScenePictures(const AppOptions& options);

}  // namespace Mossbrick
