// Draws live particles through the main camera as small screen-facing squares, after the 3D
// view and before the interface, so effects such as the floor's click marker are visible.
#include "engine/anim/particle_effect.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/painter.h"
#include "engine/render/renderer.h"

namespace Engine {

namespace {

void DrawParticles(Painter& painter) {
  Camera* camera = Camera::Main();
  if (!camera) return;
  ParticleEffect::ForEachVisible([&](const ParticleEffect& effect, const Particle& p) {
    const Vec3 screen = camera->WorldToScreenPoint(p.position);
    if (screen.z <= 0) return;  // behind the camera
    // The on-screen size: project a point one particle size to the camera's right.
    const Vec3 edge = camera->WorldToScreenPoint(p.position + camera->GetTransform()->Right() * p.size);
    const float size = std::max(2.0f, glm::length(Vec2(edge) - Vec2(screen)));
    const float fade = p.lifetime > 0 ? std::clamp(1.0f - p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    Vec4 colour = p.color;
    colour.w *= fade;
    painter.DrawRect(0, Vec4(screen.x - size * 0.5f, screen.y - size * 0.5f, size, size), Vec4(0, 0, 1, 1),
                     ToColor32(colour));
  });
}

struct ParticleOverlay {
  ParticleOverlay() { Renderer::AddOverlay(50, DrawParticles); }
};
const ParticleOverlay s_overlay;

}  // namespace

}  // namespace Engine
