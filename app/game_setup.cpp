// The splash screen comes first and loads the main scene when its picture has faded out.
// `--scene NAME` starts in another engine scene ("Main" skips the splash).
#include "app/game_setup.h"

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/scene_io/scene_files.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"

namespace Mossbrick {

namespace {

const AppOptionRegistration s_sceneOption({"scene", "NAME", "engine scene to start in (default Splash; Main skips the splash)"});
const AppOptionRegistration s_furnitureOption(
    {"furniture", "NAMES", "pieces of furniture the child owns from the start, comma-separated (Chair_0,Desk_1)"});

}  // namespace

// Walks the scene's JSON depth first, each object before its children, and gathers picture files
// in the order they stand in the file. A missing or malformed file gives an empty list, not an
// error.
std::vector<std::filesystem::path> StartScenePictures(const AppOptions& options) {
  namespace fs = std::filesystem;
  const std::string name = options.Get("scene", "Splash") + ".json";
  fs::path file = Engine::Paths::AssetRoot() / "Scenes" / name;
  // A scene file in the overlay folder takes the place of the one shipped with the assets.
  if (!Engine::Paths::OverlayRoot().empty() && fs::exists(Engine::Paths::OverlayRoot() / "Scenes" / name))
    file = Engine::Paths::OverlayRoot() / "Scenes" / name;
  std::ifstream in(file);
  // With exceptions turned off, a failed parse gives a discarded value, which the is_object test
  // below turns into an empty result.
  const auto scene = nlohmann::json::parse(in, nullptr, false);
  std::vector<fs::path> pictures;
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) return pictures;
  // A mistake in the file is the scene loader's to report; here it only means nothing is
  // decoded ahead.
  constexpr std::size_t kAtMost = 4;
  std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& object) {
    // An inactive object ends the visit together with its children, since they are not shown
    // either.
    if (!object.is_object() || pictures.size() >= kAtMost || !object.value("active", true)) return;
    if (auto components = object.find("components"); components != object.end() && components->is_array())
      for (const auto& c : *components) {
        if (!c.is_object() || c.value("type", "") != "Engine.Image" || !c.contains("fields")) continue;
        const auto& fields = c["fields"];
        if (!fields.is_object() || !fields.contains("sprite") || !fields["sprite"].is_object()) continue;
        const auto asset = fields["sprite"].find("asset");
        if (asset == fields["sprite"].end() || !asset->is_string()) continue;
        fs::path picture = Engine::Paths::FindResource(asset->get<std::string>(), {".png"});
        // The limit is tested again here because one object may carry several images, while the
        // test on entry runs once per object.
        if (!picture.empty() && pictures.size() < kAtMost) pictures.push_back(std::move(picture));
      }
    if (auto children = object.find("children"); children != object.end() && children->is_array())
      for (const auto& child : *children) visit(child);
  };
  for (const auto& object : scene["objects"]) visit(object);
  return pictures;
}

bool StartGame(const AppOptions& options) {
  // "Chair_0,,Desk_1" gives two pieces, as empty names are dropped. The list must be filled before
  // LoadScene, so that whatever the scene starts already finds the pieces there.
  std::stringstream pieces(options.Get("furniture"));
  for (std::string piece; std::getline(pieces, piece, ',');)
    if (!piece.empty()) Kavo::Mossbrick::MbWindow_FurnitureArrangement::GivenPieces.push_back(piece);
  const std::string scene = options.Get("scene", "Splash");
  if (Engine::SceneFiles::LoadScene(scene)) return true;
  Engine::Log::Error("The scene '" + scene + "' could not be loaded.");
  return false;
}

}  // namespace Mossbrick
