/*
 * Finds what a screen point hits on one physics layer. Cast asks SceneCamera for the camera on
 * each call, and SceneCamera falls back to the main camera also when a manager exists without one.
 */
#include "game/arrangement/arrangement_rays.h"

#include <limits>

#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "game/shell/k_scene_manager.h"

namespace Kavo::Mossbrick::ArrangementRays {

Engine::Camera* SceneCamera() {
  KSceneManager* manager = KSceneManager::Instance();
  Engine::Camera* cam = manager ? manager->Cam() : nullptr;
  return cam ? cam : Engine::Camera::Main();
}

std::optional<Engine::RaycastHit> Cast(const Engine::Vec2& screen, const char* layer) {
  Engine::Camera* cam = SceneCamera();
  // With neither camera there is no ray to cast, which callers see as a miss.
  if (!cam) return std::nullopt;
  return Engine::Physics::Raycast(cam->ScreenPointToRay(screen), std::numeric_limits<float>::max(),
                                  Engine::LayerMask::GetMask({layer}));
}

}  // namespace Kavo::Mossbrick::ArrangementRays
