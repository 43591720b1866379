#pragma once
// A sound emitter on a scene object: one main voice (its clip, looping or not) plus any number
// of overlapping one-shots, all following the source's volume and pitch. Spatial sources fade
// with distance from the listener between their minimum and maximum distance.
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/component.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

class AudioSource : public Behaviour {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  float volume = 1;
  float pitch = 1;
  float spatialBlend = 0;  // 0 = flat, 1 = fully placed in the world
  float minDistance = 1;
  float maxDistance = 500;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays `clip` over whatever is playing, at volume × volumeScale; Stop ends these too.
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
  // The main voice is playing (not paused, not finished).
  bool isPlaying() const;
  bool IsPlaying() const { return isPlaying(); }
  // Play position of the main voice in seconds.
  float time() const;
  void SetTime(float seconds);

  void SetVolume(float v);
  void SetPitch(float p);
  void SetLoop(bool l);

  // Pushes field changes (volume, pitch, loop, distance) to the voices; the audio service does
  // this every frame.
  void Sync();
  static std::vector<AudioSource*> All();

  BOOST_DESCRIBE_CLASS(AudioSource, (), (clip, loop, playOnAwake, mute, volume, pitch, spatialBlend, minDistance,
                                         maxDistance),
                       (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  float EffectiveVolume() const;
  float Gain() const;
  VoiceId _main = 0;
  bool _mainPaused = false;
  std::vector<VoiceId> _oneShots;
};

// Where the ears are: spatial sources fade with their distance from the first enabled listener.
class AudioListener : public Behaviour {
 public:
  static AudioListener* Current();
  // The master volume of everything the mixer plays.
  static void SetVolume(float v) { AudioMixer::SetMasterVolume(v); }
  static float Volume() { return AudioMixer::MasterVolume(); }

  BOOST_DESCRIBE_CLASS(AudioListener, (), (), (), ())

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
