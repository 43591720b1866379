// KUtil: animator and particle helpers over the engine's animator and particle effects.
#include "engine/anim/animator.h"
#include "engine/anim/particle_effect.h"
#include "framework/core/k_util.h"

namespace Kavo {

// Jumps animators to a point in a state, reads back layer 0 and switches effect trees on or off.
// The setters start the state first and then advance it, so the offset counts from where Play
// leaves it. The getters answer empty or 0 for a null animator or one with no controller.
void KUtil::SetAnimationTime(Engine::Animator* animator, const std::string& stateName, float normalizedTime) {
  if (!animator) return;
  animator->Play(stateName);
  // Read after Play, so the length is meant to be that of the requested state: 0.25 of a 2 second
  // state advances 0.5 seconds.
  const float length = animator->GetCurrentAnimatorStateInfo(0).length;
  if (normalizedTime > 0 && length > 0) animator->Advance(normalizedTime * length);
}

void KUtil::SetAnimationTimeSeconds(Engine::Animator* animator, const std::string& stateName, float seconds) {
  if (!animator) return;
  animator->Play(stateName);
  if (seconds > 0) animator->Advance(seconds);
}

std::string KUtil::GetCurrentAnimationName(const Engine::Animator* animator) {
  if (!animator || !animator->runtimeAnimatorController) return "";
  return animator->GetCurrentStateName(0);
}

float KUtil::GetAnimationDuration(const Engine::Animator* animator) {
  if (!animator || !animator->runtimeAnimatorController) return 0;
  return animator->GetCurrentAnimatorStateInfo(0).length;
}

float KUtil::GetAnimationNormalTime(const Engine::Animator* animator) {
  if (!animator || !animator->runtimeAnimatorController) return 0;
  return animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
}

float KUtil::GetAnimationTime(const Engine::Animator* animator) {
  return GetAnimationDuration(animator) * GetAnimationNormalTime(animator);
}

// Switching off leaves the object itself active, since deactivating it would cut off the fading
// particles.
void KUtil::SetParticlesActive(Engine::SceneObject* go, bool active) {
  if (!go) return;
  if (active && !go->ActiveSelf()) go->SetActive(true);
  for (Engine::ParticleEffect* p : go->GetComponentsInChildren<Engine::ParticleEffect>(true)) {
    // The engine's effects have no pause: stopping keeps the live particles until they fade.
    if (active) p->Play();
    else p->Stop(false);
  }
}

}  // namespace Kavo
