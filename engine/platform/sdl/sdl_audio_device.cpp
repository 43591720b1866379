// SDL's audio output for the engine's mixer. Only a windowed run opens the sound card: headless
// runs and tests keep time in the mixer without one.
#include <SDL.h>

#include <mutex>

#include "engine/core/log.h"
#include "engine/platform/audio_device.h"

namespace Engine {

namespace {
// Starts out false, so Open fails until SdlSetAudioAllowed(true) is called.
bool s_allowed = false;
SDL_AudioDeviceID s_device = 0;
AudioDevice::Callback s_callback;
int s_channels = 2;

// SDL calls this on its own audio thread. A 4096-byte stereo buffer holds 4096 / 4 / 2 = 512
// frames.
void Pull(void*, Uint8* stream, int bytes) {
  const int frames = bytes / static_cast<int>(sizeof(float)) / s_channels;
  auto* out = reinterpret_cast<float*>(stream);
  // SDL does not clear the buffer, so silence goes in first for whatever the callback leaves
  // unwritten.
  SDL_memset(stream, 0, static_cast<size_t>(bytes));
  if (s_callback) s_callback(out, frames, s_channels);
}
}  // namespace

bool SdlAudioAllowed() { return s_allowed; }
void SdlSetAudioAllowed(bool allowed) {
  s_allowed = allowed;
  if (!allowed) AudioDevice::Close();
}

bool AudioDevice::Open(const AudioDeviceSpec& wanted, Callback callback, AudioDeviceSpec* actual) {
  Close();
  if (!s_allowed) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("No sound output: ") + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, got{};
  want.freq = wanted.sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(wanted.channels);
  want.samples = static_cast<Uint16>(wanted.bufferFrames);
  want.callback = Pull;
  s_callback = std::move(callback);
  // Only the rate may differ from the request; SDL converts format and channel count itself, so
  // Pull can rely on floats.
  s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!s_device) {
    Log::Warning(std::string("No sound output: ") + SDL_GetError());
    s_callback = nullptr;
    return false;
  }
  // Set while the device is still paused, as SDL opens it, so Pull does not divide by an outdated
  // count.
  s_channels = got.channels;
  if (actual) *actual = AudioDeviceSpec{got.freq, got.channels, got.samples};
  SDL_PauseAudioDevice(s_device, 0);
  return true;
}

void AudioDevice::Close() {
  // Closing waits for a running Pull to end, so the callback is cleared only afterwards.
  if (s_device) SDL_CloseAudioDevice(s_device);
  s_device = 0;
  s_callback = nullptr;
}

bool AudioDevice::IsOpen() { return s_device != 0; }
void AudioDevice::SetPaused(bool paused) {
  if (s_device) SDL_PauseAudioDevice(s_device, paused ? 1 : 0);
}
// Holds Pull off until Unlock; without a device both do nothing.
void AudioDevice::Lock() {
  if (s_device) SDL_LockAudioDevice(s_device);
}
void AudioDevice::Unlock() {
  if (s_device) SDL_UnlockAudioDevice(s_device);
}

}  // namespace Engine
