#pragma once
// The engine's mixer: any number of voices at once, each with its own clip, position, pitch,
// volume and loop, resampled to the output rate and summed. On a sound card the audio thread
// pulls mixed samples; without one (headless runs, tests, machines with no sound) the mixer
// keeps time from the frame loop, so what plays, where it is and for how long stays observable.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace Engine {

using VoiceId = std::uint64_t;

struct VoiceParams {
  float volume = 1;  // the source's volume
  float scale = 1;   // a one-shot's volume scale on top
  float pitch = 1;
  bool loop = false;
  float startTime = 0;  // seconds into the clip
};

struct VoiceInfo {
  VoiceId id = 0;
  std::string clip;
  float time = 0;  // seconds into the clip
  float volume = 0;
  float pitch = 1;
  bool loop = false;
  bool paused = false;
  double playedSeconds = 0;  // how long it has been audible
};

struct PlayRecord {
  std::string clip;
  double startedAt = 0;  // unscaled time
  double playedSeconds = 0;
  bool finished = false;  // ran to its end (not stopped)
  bool stopped = false;
};

class AudioMixer {
 public:
  static VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params);
  static void Stop(VoiceId id);
  static void SetPaused(VoiceId id, bool paused);
  static void SetVolume(VoiceId id, float volume);
  static void SetPitch(VoiceId id, float pitch);
  static void SetLoop(VoiceId id, bool loop);
  // Distance attenuation from the listener, 0-1.
  static void SetGain(VoiceId id, float gain);
  static void SetTime(VoiceId id, float seconds);
  // True while the voice exists (playing or paused).
  static bool Exists(VoiceId id);
  static bool IsPlaying(VoiceId id);
  static float Time(VoiceId id);

  static void SetMasterVolume(float volume);
  static float MasterVolume();

  static std::vector<VoiceInfo> ActiveVoices();
  // Every voice started since the last reset, in order, with how long it played.
  static std::vector<PlayRecord> PlayLog();

  // Mixes `frames` frames into `out` (interleaved, `channels` wide, overwritten) and moves every
  // voice on. The sound card's thread calls this; tests may call it directly.
  static void Render(float* out, int frames, int channels, int sampleRate);
  // Moves voices on by real seconds without producing sound (no sound card).
  static void Advance(double seconds);
  // Whether a sound card is driving the mixer (opened on the first voice, when one is allowed).
  static bool UsingDevice();
  static void Reset();
};

}  // namespace Engine
