#pragma once
// A simple particle emitter: particles start at the object, fly off in random directions with
// gravity, shrink and fade over their lifetime. The renderer draws them as small quads through
// `ForEachVisible`; the effect itself only simulates.
#include <functional>
#include <random>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

struct Particle {
  Vec3 position{0};
  Vec3 velocity{0};
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Vec4 color{1};
};

class ParticleEffect : public Behaviour {
 public:
  float duration = 1;       // seconds of emission per play
  bool loop = false;        // emit again and again until stopped
  bool playOnAwake = true;
  float emissionRate = 20;  // particles per second
  int burst = 0;            // particles emitted at once when playing starts
  int maxParticles = 200;
  float startLifetime = 1;
  float startSpeed = 2;
  float startSize = 0.1f;
  Vec4 startColor{1, 1, 1, 1};
  Vec3 gravity{0, -9.8f, 0};
  float spread = 180;  // degrees around +y that directions fall within

  void Play();
  // Stops emitting; live particles fade out unless `clear`.
  void Stop(bool clear = false);
  void Clear() { _particles.clear(); }
  // Emitting, or particles still alive.
  bool IsPlaying() const { return _emitting || !_particles.empty(); }
  bool IsEmitting() const { return _emitting; }
  const std::vector<Particle>& Particles() const { return _particles; }
  void Simulate(float seconds);

  // Every live particle of every active effect, in world space, for the renderer.
  static void ForEachVisible(const std::function<void(const ParticleEffect&, const Particle&)>& draw);

  BOOST_DESCRIBE_CLASS(ParticleEffect, (), (duration, loop, playOnAwake, emissionRate, burst, maxParticles,
                                            startLifetime, startSpeed, startSize, startColor, gravity, spread, Play,
                                            Clear),
                       (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Emit(int count);
  std::vector<Particle> _particles;
  bool _emitting = false;
  float _playTime = 0;
  float _emitCarry = 0;
  std::mt19937 _rng{1234};
};

}  // namespace Engine
