/*
 * Mixes the playing voices into output samples, or just moves their positions on when no sound
 * card pulls. One state object behind one mutex holds the voices and the play log. Play appends a
 * voice with its log record, the setters look a voice up by id under the lock, and Render or
 * Advance steps it and erases it once done. A voice finds its record by index, so the log may only
 * grow until Reset empties both lists together.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/core/time.h"
#include "engine/platform/audio_device.h"

namespace Engine {

namespace {

struct Voice {
  VoiceId id = 0;
  std::shared_ptr<const AudioClip> clip;
  double pos = 0;  // frames into the clip
  float volume = 1, scale = 1, pitch = 1, gain = 1;
  bool loop = false;
  bool paused = false;
  // Set when the voice ends or is stopped; it stays in the list until the next Render or Advance
  // erases it, and look-ups skip it meanwhile.
  bool done = false;
  size_t record = 0;
};

struct MixerState {
  std::mutex mutex;  // the audio thread mixes while the main thread changes voices
  std::vector<Voice> voices;
  std::vector<PlayRecord> log;
  // Starts at 1 because 0 means no voice. Reset leaves it alone, so an id kept from before a reset
  // cannot match a newer voice.
  VoiceId nextId = 1;
  float master = 1;
  bool deviceTried = false;
  bool device = false;
};

MixerState& M() {
  static MixerState m;
  return m;
}

// The caller must hold the mutex, and may use the pointer only while holding it: adding or erasing
// voices moves them.
Voice* Find(MixerState& m, VoiceId id) {
  for (auto& v : m.voices)
    if (v.id == id && !v.done) return &v;
  return nullptr;
}

void EndVoice(MixerState& m, Voice& v, bool finished) {
  v.done = true;
  if (v.record < m.log.size()) {
    m.log[v.record].finished = finished;
    m.log[v.record].stopped = !finished;
  }
}

// Moves a voice on by `frames` of its clip; false when it reached its end.
bool Step(Voice& v, double frames) {
  const double length = v.clip->Samples();
  v.pos += frames;
  if (v.pos < length) return true;
  if (v.loop && length > 0) {
    // One step may cover several loops, which a single subtraction would not undo: position 250 in
    // a clip of 100 frames becomes 50.
    v.pos = std::fmod(v.pos, length);
    return true;
  }
  v.pos = length;
  return false;
}

// The rate the sound card granted; read by its thread on every pull.
std::atomic<int> s_deviceRate{44100};

}  // namespace

VoiceId AudioMixer::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& p) {
  if (!clip || clip->Samples() == 0) return 0;
  auto& m = M();
  bool needDevice = false;
  {
    std::lock_guard lock(m.mutex);
    needDevice = !m.deviceTried;
  }
  if (needDevice) {
    // Outside the lock: opening starts the audio thread, whose first pull takes the lock.
    AudioDeviceSpec actual;
    const bool opened = AudioDevice::Open(
        AudioDeviceSpec{},
        [](float* out, int frames, int channels) { AudioMixer::Render(out, frames, channels, s_deviceRate.load()); },
        &actual);
    if (opened && actual.sampleRate > 0) s_deviceRate = actual.sampleRate;
    std::lock_guard lock(m.mutex);
    m.deviceTried = true;
    m.device = opened;
  }
  std::lock_guard lock(m.mutex);
  Voice v;
  v.id = m.nextId++;
  v.clip = std::move(clip);
  v.volume = p.volume;
  v.scale = p.scale;
  v.pitch = p.pitch;
  v.loop = p.loop;
  // Held to the last frame, so a late start still has something to play: 20 seconds into a clip of
  // 1000 frames at 100 Hz gives 2000, cut to 999.
  v.pos = std::clamp(static_cast<double>(p.startTime) * v.clip->Frequency(), 0.0,
                     static_cast<double>(std::max(0, v.clip->Samples() - 1)));
  v.record = m.log.size();
  m.log.push_back(PlayRecord{v.clip->Name().empty() ? v.clip->path : v.clip->Name(), Time::UnscaledTime(), 0, false, false});
  m.voices.push_back(std::move(v));
  return m.voices.back().id;
}

// Runs the body with the lock held; an unknown or ended id does nothing. The body must not call a
// function that takes the lock again, since std::mutex is not recursive.
#define MB_WITH_VOICE(id, body)        \
  auto& m = M();                       \
  std::lock_guard lock(m.mutex);       \
  if (Voice* v = Find(m, id)) {        \
    body;                              \
  }

void AudioMixer::Stop(VoiceId id) { MB_WITH_VOICE(id, EndVoice(m, *v, false)) }
void AudioMixer::SetPaused(VoiceId id, bool paused) { MB_WITH_VOICE(id, v->paused = paused) }
void AudioMixer::SetVolume(VoiceId id, float volume) { MB_WITH_VOICE(id, v->volume = std::clamp(volume, 0.0f, 1.0f)) }
// Not clamped: at zero or below, Render and Advance skip the voice, so it stays where it is
// without ending.
void AudioMixer::SetPitch(VoiceId id, float pitch) { MB_WITH_VOICE(id, v->pitch = pitch) }
void AudioMixer::SetLoop(VoiceId id, bool loop) { MB_WITH_VOICE(id, v->loop = loop) }
void AudioMixer::SetGain(VoiceId id, float gain) { MB_WITH_VOICE(id, v->gain = std::clamp(gain, 0.0f, 1.0f)) }
void AudioMixer::SetTime(VoiceId id, float seconds) {
  MB_WITH_VOICE(id, v->pos = std::clamp(static_cast<double>(seconds) * v->clip->Frequency(), 0.0,
                                        static_cast<double>(v->clip->Samples())))
}
#undef MB_WITH_VOICE

bool AudioMixer::Exists(VoiceId id) {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  return Find(m, id) != nullptr;
}

bool AudioMixer::IsPlaying(VoiceId id) {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  const Voice* v = Find(m, id);
  return v && !v->paused;
}

float AudioMixer::Time(VoiceId id) {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  const Voice* v = Find(m, id);
  return v ? static_cast<float>(v->pos / v->clip->Frequency()) : 0;
}

void AudioMixer::SetMasterVolume(float volume) {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  m.master = std::clamp(volume, 0.0f, 1.0f);
}

float AudioMixer::MasterVolume() {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  return m.master;
}

std::vector<VoiceInfo> AudioMixer::ActiveVoices() {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  std::vector<VoiceInfo> out;
  for (const auto& v : m.voices) {
    if (v.done) continue;
    out.push_back(VoiceInfo{v.id, m.log[v.record].clip, static_cast<float>(v.pos / v.clip->Frequency()),
                            v.volume * v.scale * v.gain, v.pitch, v.loop, v.paused, m.log[v.record].playedSeconds});
  }
  return out;
}

std::vector<PlayRecord> AudioMixer::PlayLog() {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  return m.log;
}

void AudioMixer::Render(float* out, int frames, int channels, int sampleRate) {
  std::fill(out, out + static_cast<size_t>(frames) * channels, 0.0f);
  auto& m = M();
  std::lock_guard lock(m.mutex);
  for (auto& v : m.voices) {
    if (v.done || v.paused || v.pitch <= 0) continue;
    const AudioClip& clip = *v.clip;
    const int cc = clip.Channels();
    const int length = clip.Samples();
    // Clip frames per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz output moves 0.5, so
    // every second output frame falls halfway between two clip frames.
    const double step = static_cast<double>(clip.Frequency()) / sampleRate * v.pitch;
    const float amp = v.volume * v.scale * v.gain * m.master;
    int i = 0;
    for (; i < frames; ++i) {
      const int idx = std::min(static_cast<int>(v.pos), length - 1);  // a voice set to its very end
      const float frac = static_cast<float>(v.pos - idx);
      int next = idx + 1;
      // The neighbour to blend towards: a looping voice blends its last frame into its first
      // across the seam, and any other repeats the last frame.
      if (next >= length) next = v.loop ? 0 : length - 1;
      // A streamed clip keeps both frames' blocks while they are read in this order.
      const float* here = clip.Frame(idx);
      const float* after = clip.Frame(next);
      for (int c = 0; c < channels; ++c) {
        // A mono clip feeds every output channel; a stereo clip on six channels sends its second
        // channel to all the rest.
        const int sc = cc == 1 ? 0 : std::min(c, cc - 1);
        const float a = here[sc];
        const float b = after[sc];
        out[static_cast<size_t>(i) * channels + c] += (a + (b - a) * frac) * amp;
      }
      if (!Step(v, step)) {
        EndVoice(m, v, true);
        // The frame was already written, and break skips the loop's own increment.
        ++i;
        break;
      }
    }
    m.log[v.record].playedSeconds += static_cast<double>(i) / sampleRate;
  }
  for (int i = 0; i < frames * channels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  std::erase_if(m.voices, [](const Voice& v) { return v.done; });
}

void AudioMixer::Advance(double seconds) {
  if (seconds <= 0) return;
  auto& m = M();
  std::lock_guard lock(m.mutex);
  for (auto& v : m.voices) {
    if (v.done || v.paused || v.pitch <= 0) continue;
    const double framesPerSecond = static_cast<double>(v.clip->Frequency()) * v.pitch;
    const double before = v.pos;
    const bool going = Step(v, seconds * framesPerSecond);
    if (going) {
      m.log[v.record].playedSeconds += seconds;
    } else {
      // Counts only the time up to the end: 22050 frames left at 44100 frames per second add 0.5,
      // even when a whole second passed.
      m.log[v.record].playedSeconds += (v.clip->Samples() - before) / framesPerSecond;
      EndVoice(m, v, true);
    }
  }
  std::erase_if(m.voices, [](const Voice& v) { return v.done; });
}

bool AudioMixer::UsingDevice() {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  return m.device;
}

// Keeps the device state, so an opened device goes on pulling and gets silence until the next
// Play.
void AudioMixer::Reset() {
  auto& m = M();
  std::lock_guard lock(m.mutex);
  m.voices.clear();
  m.log.clear();
  m.master = 1;
}

}  // namespace Engine
