#pragma once
// The sound card, as the engine's mixer sees it: open a stereo float output that pulls samples
// from a callback on the audio thread. The window back end opens SDL's audio device; headless
// runs (and machines without sound) get a device that never calls back, so the mixer keeps
// time on its own.
#include <functional>

namespace Engine {

struct AudioDeviceSpec {
  int sampleRate = 44100;
  int channels = 2;
  int bufferFrames = 1024;
};

class AudioDevice {
 public:
  // Fills `frames` frames of interleaved float samples; runs on the audio thread.
  using Callback = std::function<void(float* out, int frames, int channels)>;
  // Opens the output; false when there is none (then no callback ever runs). `actual` receives
  // the format that was granted.
  static bool Open(const AudioDeviceSpec& wanted, Callback callback, AudioDeviceSpec* actual = nullptr);
  static void Close();
  static bool IsOpen();
  // Pausing and locking, for the mixer's own state changes from the main thread.
  static void SetPaused(bool paused);
  static void Lock();
  static void Unlock();
};

}  // namespace Engine
