// Renders a scene file with the headless renderer and writes the last frame as a PNG: the model
// pictures of docs/content.md come from here.
//
//     mb_model_preview <scene name> <picture.png> [frames]
//
// The scene is read from assets/Scenes/<scene name>.json; every loader error is printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/scene_io/scene_files.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: mb_model_preview <scene name> <picture.png> [frames]\n");
    return 2;
  }
  const std::string scene = argv[1];
  const std::string picture = argv[2];
  const int frames = argc == 4 ? std::max(1, std::atoi(argv[3])) : 5;
  Engine::Platform::Install(Engine::CreateHeadlessPlatform(1920, 1080));
  Engine::Renderer::Install();
  Engine::SceneFiles::Install();
  int code = 0;
  if (!Engine::SceneFiles::LoadScene(scene)) {
    std::fprintf(stderr, "mb_model_preview: the scene '%s' could not be loaded (errors above)\n", scene.c_str());
    code = 1;
  } else {
    for (int i = 0; i < frames; ++i) Engine::World::Step(1.0f / 60.0f);
    if (!Engine::Renderer::CaptureNow(picture)) code = 1;
  }
  Engine::World::Reset();
  Engine::Platform::Uninstall();
  return code;
}
