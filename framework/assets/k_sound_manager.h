#pragma once
// KSoundManager: plays all sound through the engine's audio. One music track with a cross-fade to
// the next, three environment channels (two looping, one repeating at an interval) and short
// effects on one shared effect channel, with volume scale and pitch. Clips are loaded by name from
// the folders under "Sound/" and cached per kind; "MainBGM" starts when the manager is created.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/describe.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/math/math.h"

namespace Kavo {

class KSoundManager : public Engine::Behaviour {
 public:
  using ClipPtr = std::shared_ptr<Engine::AudioClip>;

  // The most recently created sound manager (null when none is alive).
  static KSoundManager* Instance();
  // Root folder of the clips, and the folder of the async effect loads ("{0}/{1}" with the name).
  static std::string _folder;
  static std::string EffectBasePath;

  float _volume() const { return _volume_; }
  void _volume(float value);
  float Volume() const { return _volume_; }
  void SetVolume(float value) { _volume(value); }

  void PlayBGM(const std::string& name, bool loop, bool fadeInOut);
  void StopBGM();
  ClipPtr PlayEnvBGM(const std::string& name, float volumeScale);
  ClipPtr PlayEnvBGM2(const std::string& name, float volumeScale);
  ClipPtr PlayEnvBGM3(const std::string& name, float time, float volumeScale);
  void StopEnvBGM();
  ClipPtr PlayEffect2(const std::string& name, float volumeScale, float pitch);
  ClipPtr PlayEffect2(const std::string& name, Engine::Vec3 position, float min_distance, float max_distance,
                      float volumeScale);
  Engine::Task<ClipPtr> PlayEffectAsync(std::string name, float volumeScale, int iLoopNum);
  Engine::Task<ClipPtr> PlayEffectAsync(std::string name, Engine::Vec3 position, float min_distance, float max_distance,
                                        float volumeScale, int iLoopNum);
  void StopEffect();
  void StopAll();

  // The channels, for the scene composition and tests.
  Engine::AudioSource* BgmAudio() const { return _bgmAudio.Get(); }
  Engine::AudioSource* BgmAudio2() const { return _bgmAudio2.Get(); }
  Engine::AudioSource* EnvAudio(int index) const;  // 0, 1, 2
  Engine::AudioSource* EffectAudio() const { return _effectAudio.Get(); }
  bool IsCrossFading() const { return _fadeInOutBGM; }
  const std::string& CurrentBgmName() const { return _prevBgmName; }

  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(KSoundManager, (), (), (), ())

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  ClipPtr LoadClip(std::map<std::string, ClipPtr>& cache, const std::string& folder, const std::string& name);
  ClipPtr PlayEnvOn(Engine::AudioSource* channel, const std::string& name, float volumeScale);
  ClipPtr PlayEnv3(const std::string& name, float time, float volumeScale);
  Engine::Task<ClipPtr> LoadEffectAsync(std::string name);
  void PlayOnEffectChannel(const ClipPtr& clip, float volumeScale);

  std::map<std::string, ClipPtr> _bgms, _effectSounds, _envBgms;
  Engine::Ref<Engine::AudioSource> _bgmAudio, _envAudio, _envAudio2, _envAudio3, _bgmAudio2, _effectAudio;
  bool _fadeInOutBGM = false;
  float _fadeInOutVolume = 0;
  std::optional<std::string> _envSoundName;
  float _envSoundTime = 0;
  double _envSoundPlayTime = 0;
  float _volume_ = 0.5f;
  std::string _prevBgmName;
};

}  // namespace Kavo
