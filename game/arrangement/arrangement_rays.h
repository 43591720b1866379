#pragma once
// The rays of the arrangement: from the scene manager's camera through a screen point, of
// unlimited length, against one physics layer.
#include <optional>

#include "engine/physics/collider.h"
#include "engine/render/camera.h"

namespace Kavo::Mossbrick::ArrangementRays {

// The scene manager's camera, or the main camera when there is no manager.
Engine::Camera* SceneCamera();
std::optional<Engine::RaycastHit> Cast(const Engine::Vec2& screen, const char* layer);

}  // namespace Kavo::Mossbrick::ArrangementRays
