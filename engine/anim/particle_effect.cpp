/*
 * Simulates particles on the processor and lets a renderer visit them. Enabled effects sit in one
 * shared list, which OnEnable and OnDisable keep up to date and ForEachVisible walks. Each frame
 * Simulate ages and moves the live particles, drops the expired ones, and only then emits, so new
 * particles are first seen at the object.
 */
#include "engine/anim/particle_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Engine {

namespace {
std::vector<Ref<ParticleEffect>>& Effects() {
  // Built on first use, so it does not depend on the order in which static objects are set up.
  static std::vector<Ref<ParticleEffect>> e;
  return e;
}
class ParticleService : public EngineService {
 public:
  void Reset() override { Effects().clear(); }
};
struct ServiceInstaller {
  ServiceInstaller() {
    static ParticleService* service = new ParticleService();
    World::AddService(service);
  }
} s_installer;
}  // namespace

void ParticleEffect::Play() {
  _emitting = true;
  _playTime = 0;
  _emitCarry = 0;
  if (burst > 0) Emit(burst);
}

void ParticleEffect::Stop(bool clear) {
  _emitting = false;
  if (clear) _particles.clear();
}

void ParticleEffect::Emit(int count) {
  const Transform* t = GetTransform();
  const Vec3 origin = t ? t->Position() : Vec3(0);
  std::uniform_real_distribution<float> unit(0, 1);
  const float maxAngle = glm::radians(std::clamp(spread, 0.0f, 180.0f));
  for (int i = 0; i < count && static_cast<int>(_particles.size()) < maxParticles; ++i) {
    // Picks the cosine evenly, not the angle, so directions do not crowd around +y. With spread
    // 180 the cosine runs from 1 to -1, and a draw of 0.5 gives 90 degrees.
    const float polar = std::acos(1 - unit(_rng) * (1 - std::cos(maxAngle)));
    const float azimuth = unit(_rng) * 2 * 3.14159265f;
    const Vec3 dir(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
    Particle p;
    p.position = origin;
    p.velocity = (t ? t->Rotation() : Quat(1, 0, 0, 0)) * dir * startSpeed;
    // The lower bound keeps Simulate from dividing by zero.
    p.lifetime = std::max(0.01f, startLifetime);
    p.size = startSize;
    p.color = startColor;
    _particles.push_back(p);
  }
}

void ParticleEffect::Simulate(float seconds) {
  if (seconds <= 0) return;
  for (auto& p : _particles) {
    p.age += seconds;
    p.velocity += gravity * seconds;
    p.position += p.velocity * seconds;
    const float life = std::clamp(1 - p.age / p.lifetime, 0.0f, 1.0f);
    p.size = startSize * (0.5f + 0.5f * life);
    p.color.a = startColor.a * life;
  }
  std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!_emitting) return;
  _playTime += seconds;
  float emitTime = seconds;
  if (!loop && _playTime >= duration) {
    // Only the part of the frame before the end emits: at 0.9 of 1 second, a 0.3 second step emits
    // for 0.1.
    emitTime = std::max(0.0f, seconds - (_playTime - duration));
    _emitting = false;
  }
  _emitCarry += emitTime * std::max(0.0f, emissionRate);
  // The fraction is carried over: 20 a second at 0.04 second steps adds 0.8, so the first step
  // emits none and the second emits one, keeping 0.6.
  const int n = static_cast<int>(_emitCarry);
  _emitCarry -= static_cast<float>(n);
  Emit(n);
  if (loop && _playTime >= duration) {
    _playTime = std::fmod(_playTime, std::max(duration, 1e-3f));
    if (burst > 0) Emit(burst);
  }
}

void ParticleEffect::ForEachVisible(const std::function<void(const ParticleEffect&, const Particle&)>& draw) {
  // draw must not enable or disable effects, since that changes the list being walked.
  for (auto& r : Effects()) {
    ParticleEffect* e = r.Get();
    if (!e || !e->IsActiveAndEnabled()) continue;
    for (const auto& p : e->_particles) draw(*e, p);
  }
}

void ParticleEffect::OnEnable() {
  Effects().emplace_back(this);
  if (playOnAwake) Play();
}

void ParticleEffect::OnDisable() {
  Stop(true);
  std::erase_if(Effects(), [this](const Ref<ParticleEffect>& r) { return !r || r.Get() == this; });
}

void ParticleEffect::Update() { Simulate(Time::DeltaTime()); }

MB_REGISTER_TYPE(ParticleEffect, "Engine.ParticleEffect");

}  // namespace Engine
