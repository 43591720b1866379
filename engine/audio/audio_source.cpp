/*
 * Gives scene objects a sound by holding mixer voice ids and pushing the source's fields to them.
 * Enabled sources and listeners stand in two static lists. In each LateUpdate phase the service
 * first moves the mixer on when no sound card does, then syncs the listed sources, so a voice that
 * just ended is forgotten in the same pass. Between syncs an id may already be dead; mixer calls
 * on it do nothing.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Engine {

namespace {

std::vector<Ref<AudioSource>>& Sources() {
  static std::vector<Ref<AudioSource>> s;
  return s;
}
std::vector<Ref<AudioListener>>& Listeners() {
  static std::vector<Ref<AudioListener>> l;
  return l;
}

class AudioService : public EngineService {
 public:
  void OnPhase(FramePhase phase) override {
    if (phase != FramePhase::LateUpdate) return;
    // Without a sound card the mixer keeps time from the frame loop.
    if (!AudioMixer::UsingDevice()) AudioMixer::Advance(Time::UnscaledDeltaTime());
    for (AudioSource* s : AudioSource::All()) s->Sync();
  }
  void Reset() override {
    Sources().clear();
    Listeners().clear();
    AudioMixer::Reset();
  }
  void OnQuit() override { AudioMixer::Reset(); }
};

// Constructing the static object below registers the service while statics are initialised, with
// no call from elsewhere.
struct ServiceInstaller {
  ServiceInstaller() {
    static AudioService* service = new AudioService();
    World::AddService(service);
  }
} s_installer;

}  // namespace

std::vector<AudioSource*> AudioSource::All() {
  std::vector<AudioSource*> out;
  for (auto& r : Sources())
    if (r) out.push_back(r.Get());
  return out;
}

float AudioSource::EffectiveVolume() const { return mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

float AudioSource::Gain() const {
  if (spatialBlend <= 0) return 1;
  AudioListener* listener = AudioListener::Current();
  if (!listener || !GetTransform()) return 1;
  const float d = glm::distance(GetTransform()->Position(), listener->GetTransform()->Position());
  // The floor keeps a minimum distance of 0 from silencing the source outright, and the upper
  // limit is never below the lower one.
  const float lo = std::max(minDistance, 1e-3f), hi = std::max(maxDistance, lo);
  // Falls off as minDistance / distance, and no further beyond the maximum distance.
  const float atten = d <= lo ? 1.0f : lo / std::min(d, hi);
  const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
  // With distances 1 to 500, a listener 4 away gives 0.25; a blend of 0.5 then gives 1 - 0.75 ×
  // 0.5 = 0.625.
  return 1 + (atten - 1) * blend;
}

void AudioSource::Play() {
  if (_main) AudioMixer::Stop(_main);
  _main = 0;
  _mainPaused = false;
  if (!clip) return;
  if (!IsActiveAndEnabled()) return;
  _main = AudioMixer::Play(clip, VoiceParams{EffectiveVolume(), 1, pitch, loop, 0});
  // VoiceParams carries no gain, so it follows separately; if Play returned 0, no voice matches
  // and nothing happens.
  AudioMixer::SetGain(_main, Gain());
}

void AudioSource::Stop() {
  if (_main) AudioMixer::Stop(_main);
  _main = 0;
  _mainPaused = false;
  for (VoiceId v : _oneShots) AudioMixer::Stop(v);
  _oneShots.clear();
}

// One-shots started after this are not held, since PlayOneShot does not look at the flag.
void AudioSource::Pause() {
  _mainPaused = true;
  if (_main) AudioMixer::SetPaused(_main, true);
  for (VoiceId v : _oneShots) AudioMixer::SetPaused(v, true);
}

void AudioSource::UnPause() {
  _mainPaused = false;
  if (_main) AudioMixer::SetPaused(_main, false);
  for (VoiceId v : _oneShots) AudioMixer::SetPaused(v, false);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot || !IsActiveAndEnabled()) return;
  std::erase_if(_oneShots, [](VoiceId v) { return !AudioMixer::Exists(v); });
  const VoiceId v = AudioMixer::Play(oneShot, VoiceParams{EffectiveVolume(), std::max(0.0f, volumeScale), pitch, false, 0});
  if (!v) return;
  AudioMixer::SetGain(v, Gain());
  _oneShots.push_back(v);
}

bool AudioSource::isPlaying() const { return _main && !_mainPaused && AudioMixer::IsPlaying(_main); }

float AudioSource::time() const { return _main ? AudioMixer::Time(_main) : 0; }

void AudioSource::SetTime(float seconds) {
  if (_main) AudioMixer::SetTime(_main, seconds);
}

void AudioSource::SetVolume(float v) {
  volume = v;
  Sync();
}
void AudioSource::SetPitch(float p) {
  pitch = p;
  Sync();
}
void AudioSource::SetLoop(bool l) {
  loop = l;
  Sync();
}

// Also forgets ids whose voice has ended. A one-shot gets no loop flag, since it would then never
// end, and keeps the volume scale it started with.
void AudioSource::Sync() {
  const float vol = EffectiveVolume(), gain = Gain();
  if (_main) {
    if (!AudioMixer::Exists(_main)) {
      _main = 0;
    } else {
      AudioMixer::SetVolume(_main, vol);
      AudioMixer::SetPitch(_main, pitch);
      AudioMixer::SetLoop(_main, loop);
      AudioMixer::SetGain(_main, gain);
    }
  }
  std::erase_if(_oneShots, [](VoiceId v) { return !AudioMixer::Exists(v); });
  for (VoiceId v : _oneShots) {
    AudioMixer::SetVolume(v, vol);
    AudioMixer::SetPitch(v, pitch);
    AudioMixer::SetGain(v, gain);
  }
}

// Runs on every enable, so playOnAwake starts the clip from its beginning each time the source is
// enabled again, not just the first.
void AudioSource::OnEnable() {
  Sources().emplace_back(this);
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  // A source on an inactive object falls silent.
  Stop();
  std::erase_if(Sources(), [this](const Ref<AudioSource>& r) { return !r || r.Get() == this; });
}

void AudioSource::OnDestroy() { Stop(); }

// The list is in order of enabling, so the listener enabled earliest wins while it stays active.
AudioListener* AudioListener::Current() {
  for (auto& r : Listeners())
    if (r && r->IsActiveAndEnabled()) return r.Get();
  return nullptr;
}

void AudioListener::OnEnable() { Listeners().emplace_back(this); }
void AudioListener::OnDisable() {
  std::erase_if(Listeners(), [this](const Ref<AudioListener>& r) { return !r || r.Get() == this; });
}

MB_REGISTER_TYPE(AudioSource, "Engine.AudioSource");
MB_REGISTER_TYPE(AudioListener, "Engine.AudioListener");

}  // namespace Engine
