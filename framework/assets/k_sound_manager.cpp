/*
 * Plays music, ambient sounds and effects through six audio sources on one scene object, with
 * clips cached by name for each kind. Awake creates the sources and must run before anything can
 * sound; Update then moves music fades along and repeats the timed ambient sound. A play call
 * first finds its clip and then sets up its channel, so a missing clip leaves the current sound
 * alone. Async effects share the effect cache with the direct calls and check after each wait that
 * the manager still exists.
 */
#include "framework/assets/k_sound_manager.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/reflect/type_registry.h"
#include "engine/resources/resources.h"
#include "framework/assets/k_asset.h"
#include "framework/core/k_format.h"
#include "framework/core/k_framework_state.h"

namespace Kavo {

// Ends in a slash because LoadClip joins the parts directly, while EffectBasePath gets its slash
// from the format string in LoadEffectAsync.
std::string KSoundManager::_folder = "Sound/";
// The async effect loads go through the asset manager by this folder; it points at the same
// effect folder as the synchronous path so that both find the game's effects.
std::string KSoundManager::EffectBasePath = "Sound/Effect";

namespace {
Engine::Ref<KSoundManager> s_instance;
// The initializer runs during static initialization, which registers the reset without any
// explicit call.
const bool s_resetRegistered = [] {
  KFrameworkState::AddReset([] { KSoundManager::ResetClassState(); });
  return true;
}();
}  // namespace

KSoundManager* KSoundManager::Instance() { return s_instance.Get(); }

// Restores the static values only; the caches and sources of a living manager stay as they are.
void KSoundManager::ResetClassState() {
  s_instance.Reset();
  _folder = "Sound/";
  EffectBasePath = "Sound/Effect";
}

void KSoundManager::Awake() {
  // The latest manager to wake becomes the instance.
  s_instance = this;
  Engine::SceneObject* node = Owner();
  auto add = [&] {
    auto* s = node->AddComponent<Engine::AudioSource>();
    s->playOnAwake = false;
    s->volume = _volume_;
    return Engine::Ref<Engine::AudioSource>(s);
  };
  _bgmAudio = add();
  _envAudio = add();
  _envAudio2 = add();
  _envAudio3 = add();
  _bgmAudio2 = add();
  _effectAudio = add();
  // Has to follow the source creation: PlayBGM notes the name before it checks the sources, so an
  // earlier call would make a later request for the same music return at once.
  PlayBGM("MainBGM", true, false);
}

void KSoundManager::OnDestroy() {
  // A newer manager may have taken over the instance, and destroying the old one must not clear
  // it.
  if (s_instance.Get() == this) s_instance.Reset();
}

Engine::AudioSource* KSoundManager::EnvAudio(int index) const {
  switch (index) {
    case 0: return _envAudio.Get();
    case 1: return _envAudio2.Get();
    case 2: return _envAudio3.Get();
    default: return nullptr;
  }
}

void KSoundManager::_volume(float value) {
  _volume_ = value;
  // The second music channel is left out, so music that is fading out keeps falling from its own
  // level.
  for (auto* s : {_bgmAudio.Get(), _envAudio.Get(), _envAudio2.Get(), _envAudio3.Get(), _effectAudio.Get()})
    if (s) s->SetVolume(value);
}

// Builds the path from three parts: "Sound/", "BGM/" and "MainBGM" give "Sound/BGM/MainBGM". Only
// clips that were found are stored, so a missing one is looked up again next time.
KSoundManager::ClipPtr KSoundManager::LoadClip(std::map<std::string, ClipPtr>& cache, const std::string& folder,
                                               const std::string& name) {
  auto it = cache.find(name);
  // For effects the entry can be null while LoadEffectAsync is loading that name, and the caller
  // then gets null.
  if (it != cache.end()) return it->second;
  ClipPtr clip = Engine::Resources::Load<Engine::AudioClip>(_folder + folder + name);
  if (clip) cache[name] = clip;
  return clip;
}

void KSoundManager::PlayBGM(const std::string& name, bool loop, bool fadeInOut) {
  ClipPtr clip = LoadClip(_bgms, "BGM/", name);
  if (!clip) return;
  // Asking for the current music again lets it play on without a restart, and loop and fadeInOut
  // are then ignored.
  if (name == _prevBgmName) return;
  _prevBgmName = name;
  Engine::AudioSource* bgm = _bgmAudio.Get();
  Engine::AudioSource* old = _bgmAudio2.Get();
  if (!bgm || !old) return;
  if (fadeInOut && bgm->clip) {
    // The old music goes on from the same point on the second channel while it fades out.
    old->Stop();
    old->clip = bgm->clip;
    old->SetVolume(bgm->volume);
    old->SetLoop(bgm->loop);
    old->Play();
    old->SetTime(bgm->time());
  }
  bgm->Stop();
  bgm->clip = clip;
  bgm->SetLoop(loop);
  // A fade starts at 0.1 and Update raises it to the volume kept in _fadeInOutVolume.
  bgm->SetVolume(fadeInOut ? 0.1f : _volume_);
  bgm->Play();
  _fadeInOutBGM = fadeInOut;
  _fadeInOutVolume = _volume_;
}

void KSoundManager::StopBGM() {
  if (auto* bgm = _bgmAudio.Get()) bgm->Stop();
  // Without this, PlayBGM would take the same name as already playing and return.
  _prevBgmName.clear();
}

void KSoundManager::Update() {
  const float dt = Engine::Time::DeltaTime();
  if (_fadeInOutBGM) {
    Engine::AudioSource* bgm = _bgmAudio.Get();
    Engine::AudioSource* old = _bgmAudio2.Get();
    if (bgm && old) {
      // Both channels change by 0.5 a second. With a volume of 1, the new music climbs from 0.1 to
      // 1 in about 1.8 seconds, while the old falls from 1 to about 0.1 and is then stopped.
      bgm->SetVolume(std::min(1.0f, bgm->volume + 0.5f * dt));
      old->SetVolume(std::max(0.0f, old->volume - 0.5f * dt));
      if (bgm->volume >= _fadeInOutVolume) {
        _fadeInOutBGM = false;
        old->Stop();
      }
    } else {
      _fadeInOutBGM = false;
    }
  }
  // The interval runs from the start of the last play, not its end: a sound started at second 5
  // with a time of 10 plays again once the clock passes 15.
  if (_envSoundName && Engine::Time::TimeSinceStart() - _envSoundPlayTime > _envSoundTime)
    PlayEnv3(*_envSoundName, _envSoundTime, 1.0f);
}

KSoundManager::ClipPtr KSoundManager::PlayEnvOn(Engine::AudioSource* channel, const std::string& name, float volumeScale) {
  ClipPtr clip = LoadClip(_envBgms, "Env/", name);
  if (!clip || !channel) return nullptr;
  channel->Stop();
  channel->clip = clip;
  channel->SetLoop(true);
  channel->SetVolume(_volume_ * volumeScale);
  channel->Play();
  return clip;
}

KSoundManager::ClipPtr KSoundManager::PlayEnvBGM(const std::string& name, float volumeScale) {
  return PlayEnvOn(_envAudio.Get(), name, volumeScale);
}
KSoundManager::ClipPtr KSoundManager::PlayEnvBGM2(const std::string& name, float volumeScale) {
  return PlayEnvOn(_envAudio2.Get(), name, volumeScale);
}

// Plays once without looping and notes name, interval and start time, from which Update repeats
// it.
KSoundManager::ClipPtr KSoundManager::PlayEnv3(const std::string& name, float time, float volumeScale) {
  ClipPtr clip = LoadClip(_envBgms, "Env/", name);
  Engine::AudioSource* channel = _envAudio3.Get();
  if (!clip || !channel) return nullptr;
  channel->Stop();
  channel->clip = clip;
  channel->SetLoop(false);
  channel->SetVolume(_volume_ * volumeScale);
  channel->Play();
  // When Update calls, name refers to the string held in _envSoundName itself; assigning a string
  // to itself leaves it unchanged.
  _envSoundName = name;
  _envSoundTime = time;
  _envSoundPlayTime = Engine::Time::TimeSinceStart();
  return clip;
}

KSoundManager::ClipPtr KSoundManager::PlayEnvBGM3(const std::string& name, float time, float volumeScale) {
  return PlayEnv3(name, time, volumeScale);
}

void KSoundManager::StopEnvBGM() {
  for (auto* s : {_envAudio.Get(), _envAudio2.Get(), _envAudio3.Get()})
    if (s) s->Stop();
  // Forgetting the name is what keeps Update from starting the timed sound again.
  _envSoundName.reset();
}

void KSoundManager::PlayOnEffectChannel(const ClipPtr& clip, float volumeScale) {
  Engine::AudioSource* fx = _effectAudio.Get();
  if (!fx) return;
  fx->SetVolume(_volume_ * volumeScale);
  fx->PlayOneShot(clip, _volume_ * volumeScale);
}

KSoundManager::ClipPtr KSoundManager::PlayEffect2(const std::string& name, float volumeScale, float pitch) {
  ClipPtr clip = LoadClip(_effectSounds, "Effect/", name);
  if (!clip) return nullptr;
  PlayOnEffectChannel(clip, volumeScale);
  // Pitch is set on the shared effect channel, not on this clip alone.
  if (auto* fx = _effectAudio.Get()) fx->SetPitch(pitch);
  return clip;
}

KSoundManager::ClipPtr KSoundManager::PlayEffect2(const std::string& name, Engine::Vec3 position, float min_distance,
                                                  float max_distance, float volumeScale) {
  ClipPtr clip = LoadClip(_effectSounds, "Effect/", name);
  Engine::AudioSource* fx = _effectAudio.Get();
  if (!clip || !fx) return nullptr;
  fx->minDistance = min_distance;
  fx->maxDistance = max_distance;
  fx->GetTransform()->SetPosition(position);
  PlayOnEffectChannel(clip, volumeScale);
  return clip;
}

Engine::Task<KSoundManager::ClipPtr> KSoundManager::LoadEffectAsync(std::string name) {
  auto it = _effectSounds.find(name);
  // A second call for a name still being loaded finds the placeholder and ends at once with null,
  // so no second load begins.
  if (it != _effectSounds.end()) co_return it->second;
  // A placeholder marks the load under way; it is dropped again when the load finds nothing, so a
  // failed attempt never hides the clip from later calls.
  _effectSounds[name] = nullptr;
  // The manager may be destroyed while the load is waiting, so members may be used again only
  // after self has been tested.
  Engine::Ref<KSoundManager> self(this);
  ClipPtr clip;
  try {
    // "hit" becomes "Sound/Effect/hit", the same path LoadClip builds. The overload without a type
    // uses the asset manager's default type.
    auto load = KAssetManager::LoadAsync<Engine::AudioClip>(KFormat::Format("{0}/{1}", EffectBasePath, name), false);
    auto awaiter = load.operator co_await();
    clip = co_await awaiter;
  } catch (const std::exception&) {
    // A load that throws counts as not found, so the placeholder is still removed below.
    clip = nullptr;
  }
  if (!self) co_return clip;
  if (clip) {
    _effectSounds[name] = clip;
  } else {
    // Looked up afresh because the map may have changed during the wait; only an entry that is
    // still null is erased.
    auto again = _effectSounds.find(name);
    if (again != _effectSounds.end() && !again->second) _effectSounds.erase(again);
  }
  co_return clip;
}

Engine::Task<KSoundManager::ClipPtr> KSoundManager::PlayEffectAsync(std::string name, float volumeScale, int iLoopNum) {
  Engine::Ref<KSoundManager> self(this);
  auto load = LoadEffectAsync(std::move(name));
  auto awaiter = load.operator co_await();
  ClipPtr clip = co_await awaiter;
  if (!clip || !self) co_return nullptr;
  // Only the sign counts: -1 turns looping on, while 0 and 3 both turn it off.
  if (auto* fx = _effectAudio.Get()) fx->SetLoop(iLoopNum < 0);
  PlayOnEffectChannel(clip, volumeScale);
  co_return clip;
}

Engine::Task<KSoundManager::ClipPtr> KSoundManager::PlayEffectAsync(std::string name, Engine::Vec3 position,
                                                                    float min_distance, float max_distance,
                                                                    float volumeScale, int iLoopNum) {
  Engine::Ref<KSoundManager> self(this);
  auto load = LoadEffectAsync(std::move(name));
  auto awaiter = load.operator co_await();
  ClipPtr clip = co_await awaiter;
  if (!clip || !self) co_return nullptr;
  Engine::AudioSource* fx = _effectAudio.Get();
  if (!fx) co_return nullptr;
  fx->SetLoop(iLoopNum < 0);
  // A max_distance of zero or less keeps the channel's former position and range.
  if (max_distance > 0) {
    fx->minDistance = min_distance;
    fx->maxDistance = max_distance;
    fx->GetTransform()->SetPosition(position);
  }
  PlayOnEffectChannel(clip, volumeScale);
  co_return clip;
}

void KSoundManager::StopEffect() {
  if (auto* fx = _effectAudio.Get()) fx->Stop();
}

// Goes through the separate stop methods because they also clear the remembered names, which
// stopping the sources alone would not do.
void KSoundManager::StopAll() {
  StopBGM();
  StopEnvBGM();
  StopEffect();
}

MB_REGISTER_TYPE(Kavo::KSoundManager, "Kavo.KSoundManager");

}  // namespace Kavo
